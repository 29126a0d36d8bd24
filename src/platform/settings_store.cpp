#include "platform/settings_store.h"

#include "platform/text_conv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

std::string ExecutableBaseName() {
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QString name = QFileInfo(path).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("lexoria");
    return ToLocal(name);
}

QString ConfigHome() {
    const QByteArray env = qgetenv("XDG_CONFIG_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(env)))
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString Key(const std::string& section, const std::string& key) {
    return FromLocal(section) + QLatin1Char('/') + FromLocal(key);
}

std::unique_ptr<SettingsStore>& Current() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}

} // namespace

SettingsStore::SettingsStore(const std::string& companyKey, const std::string& applicationKey) {
    const std::string app = applicationKey.empty() ? ExecutableBaseName() : applicationKey;
    const QString file = ConfigHome() + QLatin1Char('/') + FromLocal(companyKey) +
                         QLatin1Char('/') + FromLocal(app) + QStringLiteral(".conf");
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

int SettingsStore::GetProfileInt(const std::string& section, const std::string& key,
                                 int nDefault) const {
    const QVariant v = m_settings->value(Key(section, key));
    if (!v.isValid())
        return nDefault;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < INT32_MIN || n > UINT32_MAX)
        return nDefault;
    // Stored as a 32-bit value: an unsigned reading wraps like a DWORD would.
    return static_cast<int>(static_cast<uint32_t>(n));
}

bool SettingsStore::WriteProfileInt(const std::string& section, const std::string& key,
                                    int nValue) {
    m_settings->setValue(Key(section, key), nValue);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

std::string SettingsStore::GetProfileString(const std::string& section, const std::string& key,
                                            const std::string& strDefault) const {
    const QVariant v = m_settings->value(Key(section, key));
    if (!v.isValid() || !v.canConvert<QString>())
        return strDefault;
    return ToLocal(v.toString());
}

bool SettingsStore::WriteProfileString(const std::string& section, const std::string& key,
                                       const std::string& strValue) {
    m_settings->setValue(Key(section, key), FromLocal(strValue));
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

std::string SettingsStore::FilePath() const {
    return ToLocal(m_settings->fileName());
}

SettingsStore& Profile() {
    auto& store = Current();
    if (!store)
        store = std::make_unique<SettingsStore>("Fennimore");
    return *store;
}

void SetProfile(std::unique_ptr<SettingsStore> store) {
    Current() = std::move(store);
}
