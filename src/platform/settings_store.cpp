#include "platform/settings_store.h"

#include "platform/text_conv.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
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

// Qt's INI reader takes every unquoted comma of a value for a list separator, dropping the
// spaces and quotes around it, so a hand-written "google,bing" would read as nothing at all.
// The store has no lists: such a value is read once more from a copy of the file in which each
// comma not escaped by a backslash is the escape \x2c, which the same reader takes for a plain
// comma. A hex escape runs on over hex digits, so the no-op escape \z ends it. Everything else
// of the file (quotes, escapes, comments, continued lines) is read by Qt's own rules, as before.
std::string CommasAsEscapes(const std::string& ini) {
    std::string out;
    out.reserve(ini.size() + ini.size() / 8);
    bool escaped = false;
    for (const char c : ini) {
        if (escaped) {
            escaped = false;
            out += c;
        } else if (c == ',') {
            out += "\\x2c\\z";
        } else {
            escaped = c == '\\';
            out += c;
        }
    }
    return out;
}

// The file's bytes, or nothing when it is gone or no regular file (never blocks on a FIFO).
std::optional<std::string> ReadSettingsBytes(const std::string& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[8192];
    while (ok) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}

QString JoinedList(const QVariant& list) {
    QStringList parts;
    for (const QVariant& part : list.toList())
        parts << part.toString();
    return parts.join(QLatin1Char(','));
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
    if (m_settings) {
        QVariant value = m_settings->value(key);
        const int type = value.typeId();
        if (type == QMetaType::QStringList || type == QMetaType::QVariantList)
            return AsWritten(key, value);
        return value;
    }
    const auto it = m_memory.find(key);
    return it == m_memory.end() ? QVariant() : it->second;
}

bool SettingsStore::SetValue(const QString& key, const QVariant& value) {
    if (!m_settings) {
        m_memory[key] = value;
        return false; // never reaches the file
    }
    const QVariant old = Value(key);
    if (!(old.isValid() && old.toString() == value.toString()))
        m_settings->setValue(key, value);
    return m_settings->status() == QSettings::NoError;
}

QString SettingsStore::AsWritten(const QString& key, const QVariant& list) const {
    const std::string path = ToLocal(m_settings->fileName());
    struct stat st {};
    const std::optional<std::string> bytes = ReadSettingsBytes(path, st);
    if (!bytes)
        return JoinedList(list);
    const SStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (!(stamp == m_listsStamp)) {
        m_lists.clear();
        m_listsStamp = stamp;
        // Private (0600) and gone again at the end of this block.
        QTemporaryFile copy;
        const std::string escaped = CommasAsEscapes(*bytes);
        if (copy.open() &&
            copy.write(escaped.data(), static_cast<qint64>(escaped.size())) ==
                static_cast<qint64>(escaped.size()) &&
            copy.flush()) {
            const QSettings reread(copy.fileName(), QSettings::IniFormat);
            for (const QString& k : reread.allKeys()) {
                const QVariant v = reread.value(k);
                const int type = v.typeId();
                if (type != QMetaType::QStringList && type != QMetaType::QVariantList &&
                    v.canConvert<QString>())
                    m_lists[k] = v.toString();
            }
        } else {
            m_listsStamp = {};
        }
    }
    const auto it = m_lists.find(key);
    // A key whose own name holds a comma is not found in the copy: its parts, comma-joined.
    return it == m_lists.end() ? JoinedList(list) : it->second;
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
