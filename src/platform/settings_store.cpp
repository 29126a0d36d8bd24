/*
 * Keeps settings as "section/key" entries in an INI file under the user's configuration folder,
 * through a subclass of QSettings. The constructor checks the file before opening it; if it is
 * refused, m_settings stays null and Value and SetValue use a map instead. The typed getters and
 * writers go through those two. Profile() hands out the current store and makes a default one if
 * SetProfile has supplied none.
 */
#include "platform/settings_store.h"

#include "platform/text_conv.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ExecutableBaseName() {
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Only the last extension is cut: "app.v2.bin" gives "app.v2".
    QString name = QFileInfo(path).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("lexoria");
    return ToLocal(name);
}

QString ConfigHome() {
    const QByteArray env = qgetenv("XDG_CONFIG_HOME");
    // A relative path counts as unset, as the XDG base directory rules ask.
    if (!env.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(env)))
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString Key(const std::string& section, const std::string& key) {
    return FromLocal(section) + QLatin1Char('/') + FromLocal(key);
}

// Why the settings file must not be opened, or empty when it may. Checked before the toolkit
// opens it: opening a FIFO for reading waits for a writer.
std::string RefusedBecause(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file is accepted.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {}; // missing (made at the first write) or its folder unusable (writes fail)
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    // AT_EACCESS tests with the effective user id, the one that opening the file would use.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return std::strerror(errno);
    return {};
}

} // namespace

// The toolkit writes pending changes when its event loop next runs; while writes are held that
// wait lasts until the next Sync() instead.
class SettingsStore::CFile : public QSettings {
public:
    using QSettings::QSettings;
    bool bHold = false;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && bHold)
            return true; // the changes stay pending: Sync() writes them
        return QSettings::event(event);
    }
};

namespace {

std::unique_ptr<SettingsStore>& Current() {
    // Made at the first call, so use does not depend on the order in which globals are
    // constructed.
    static std::unique_ptr<SettingsStore> store;
    return store;
}

} // namespace

SettingsStore::SettingsStore(const std::string& companyKey, const std::string& applicationKey) {
    const std::string app = applicationKey.empty() ? ExecutableBaseName() : applicationKey;
    const QString file = ConfigHome() + QLatin1Char('/') + FromLocal(companyKey) +
                         QLatin1Char('/') + FromLocal(app) + QStringLiteral(".conf");
    // Kept so that FilePath() can still name the file when it is refused.
    m_file = file;
    const std::string path = ToLocal(file);
    const std::string reason = RefusedBecause(path);
    if (!reason.empty()) {
        m_strProblem = "Could not read the settings file " + path + ": " + reason +
                       ". The settings start from their defaults and will not be saved in "
                       "this run.";
        return;
    }
    m_settings = std::make_unique<CFile>(file, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QVariant SettingsStore::Value(const QString& key) const {
    if (m_settings)
        return m_settings->value(key);
    const auto it = m_memory.find(key);
    return it == m_memory.end() ? QVariant() : it->second;
}

bool SettingsStore::SetValue(const QString& key, const QVariant& value) {
    if (!m_settings) {
        // The value can be read back during this run, while the false result tells the caller that
        // it is not saved.
        m_memory[key] = value;
        return false; // never reaches the file
    }
    // Compared as text because an INI file gives its values back as strings: a stored "5" equals
    // the integer 5. Skipping setValue leaves nothing pending, so the file is not rewritten.
    const QVariant old = m_settings->value(key);
    if (!(old.isValid() && old.toString() == value.toString()))
        m_settings->setValue(key, value);
    // The disk write comes later, so an error reported here may stem from an earlier write.
    return m_settings->status() == QSettings::NoError;
}

void SettingsStore::Sync() {
    if (!m_settings)
        return;
    // The hold ends here for good: later changes are written from the event loop again.
    m_settings->bHold = false;
    m_settings->sync();
}

void SettingsStore::HoldWritesUntilSync() {
    if (m_settings)
        m_settings->bHold = true;
}

int SettingsStore::GetProfileInt(const std::string& section, const std::string& key,
                                 int nDefault) const {
    const QVariant v = Value(Key(section, key));
    if (!v.isValid())
        return nDefault;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    // Accepts signed and unsigned 32-bit readings: "4294967295" comes back as -1, while
    // "4294967296" and "12a" give the default.
    if (!ok || n < INT32_MIN || n > UINT32_MAX)
        return nDefault;
    // Stored as a 32-bit value: an unsigned reading wraps like a DWORD would.
    return static_cast<int>(static_cast<uint32_t>(n));
}

bool SettingsStore::WriteProfileInt(const std::string& section, const std::string& key,
                                    int nValue) {
    return SetValue(Key(section, key), nValue);
}

std::string SettingsStore::GetProfileString(const std::string& section, const std::string& key,
                                            const std::string& strDefault) const {
    const QVariant v = Value(Key(section, key));
    if (!v.isValid() || !v.canConvert<QString>())
        return strDefault;
    return ToLocal(v.toString());
}

bool SettingsStore::WriteProfileString(const std::string& section, const std::string& key,
                                       const std::string& strValue) {
    return SetValue(Key(section, key), FromLocal(strValue));
}

std::string SettingsStore::FilePath() const {
    return ToLocal(m_settings ? m_settings->fileName() : m_file);
}

SettingsStore& Profile() {
    auto& store = Current();
    if (!store)
        store = std::make_unique<SettingsStore>("Fennimore");
    return *store;
}

void SetProfile(std::unique_ptr<SettingsStore> store) {
    // This destroys the previous store, so a reference obtained earlier from Profile() must not be
    // used afterwards.
    Current() = std::move(store);
}
