#pragma once
// The Live tab's settings ([Live] in the settings file) read once into the plain struct a
// session takes, and the addresses it asks from endpoints.ini [live]. UI thread or the
// command line's main thread (the settings store is theirs).
#include "live/live_session.h"

class SettingsStore;

inline constexpr char kLiveSection[] = "Live";

// The services the tab knows (built-in and custom, from endpoints.ini).
std::vector<CLiveSource> ConfiguredLiveSources();
// The settings with the defaults the tab has: every built-in service, the language and
// country of the user's locale.
CLiveSettings ReadLiveSettings(const SettingsStore& profile, const std::vector<CLiveSource>& all);
// A session's setup for seeds, with the history in the data folder and the demand addresses.
CLiveSessionSetup LiveSessionSetup(const std::vector<CLiveSource>& all, CLiveSettings settings,
                                   std::vector<std::string> seeds,
                                   std::shared_ptr<CLiveHistory> history);
// True once when demand is on and its line has not been told yet (the setting remembers it).
// The line reads the same in the tab and on the command line: one mark serves both.
bool TakeLiveDemandNotice(SettingsStore& profile, const CLiveSettings& settings);
// True once: the command line's line of where the queries go is due. It has a mark of its own,
// so a user of the tab still gets the tab's notice, which names the tab's services.
bool TakeLiveCliPrivacyLine(SettingsStore& profile);
