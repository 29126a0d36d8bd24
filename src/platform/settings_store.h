#pragma once
// Per-user store of named integers and strings grouped in sections.
// UI thread only. Backed by an INI file: <config home>/<company key>/<application key>.conf.
#include <memory>
#include <string>

class QSettings;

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

private:
    std::unique_ptr<QSettings> m_settings;
};

// The program's store, set up by start-up (or by a test).
SettingsStore& Profile();
void SetProfile(std::unique_ptr<SettingsStore> store);
