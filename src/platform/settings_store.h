#pragma once
// Per-user store of named integers and strings grouped in sections.
// UI thread only. Backed by an INI file: <config home>/<company key>/<application key>.conf.
//
// Writes are kept in memory and go to the file once the current batch of work is done (from
// the event loop), on Sync() and when the store goes: a page that writes a hundred values
// rewrites the file once, not a hundred times. A value written that is already stored is no
// change at all.
//
// A settings file that is there but is no regular file (a FIFO, say) or cannot be read is
// never opened: the store keeps this run's values in memory, leaves the file alone, and
// ProblemText() says so for start-up to show.
//
// A value is read as the text that was written: a hand-written line with unquoted commas
// ("Sources=google, bing") reads as "google, bing", not as the list the INI reader makes of it.
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <string>

class SettingsStore {
public:
    // An empty applicationKey means the running executable's name without extension.
    explicit SettingsStore(const std::string& companyKey, const std::string& applicationKey = {});
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int GetProfileInt(const std::string& section, const std::string& key, int nDefault) const;
    bool WriteProfileInt(const std::string& section, const std::string& key, int nValue);
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& strDefault = {}) const;
    bool WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& strValue);

    std::string FilePath() const;
    // Writes pending changes to the file now, and ends a hold.
    void Sync();
    // Changes wait for the next Sync() rather than for the event loop: start-up holds them so
    // the first picture of the window waits for no disk.
    void HoldWritesUntilSync();
    // Empty unless the file was refused (see above); then a message naming it.
    const std::string& ProblemText() const { return m_strProblem; }

private:
    QVariant Value(const QString& key) const;
    bool SetValue(const QString& key, const QVariant& value);
    QString AsWritten(const QString& key, const QVariant& list) const;

    struct SStamp {
        unsigned long long dev = 0, ino = 0;
        long long size = -1, sec = 0, nsec = 0;
        bool operator==(const SStamp&) const = default;
    };

    class CFile;
    std::unique_ptr<CFile> m_settings;    // null when the file was refused
    std::map<QString, QVariant> m_memory; // the values of this run when it was
    QString m_file;
    std::string m_strProblem;
    // The file's list values as written, for the file as it was at m_listsStamp.
    mutable std::map<QString, QString> m_lists;
    mutable SStamp m_listsStamp;
};

// The program's store, set up by start-up (or by a test).
SettingsStore& Profile();
void SetProfile(std::unique_ptr<SettingsStore> store);
