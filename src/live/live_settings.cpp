#include "live/live_settings.h"

#include "common/text.h"
#include "platform/settings_store.h"
#include "platform/text_conv.h"
#include "platform/web_client.h"
#include "resources/endpoints.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

std::vector<CLiveSource> ConfiguredLiveSources() {
    return LiveSources(EndpointSection(Endpoints(), "live"));
}

CLiveSettings ReadLiveSettings(const SettingsStore& p, const std::vector<CLiveSource>& all) {
    CLiveSettings s;
    std::string every;
    for (const CLiveSource& src : BuiltInLiveSources())
        every += (every.empty() ? "" : ",") + src.key;
    for (const size_t i :
         ChosenLiveSources(all, p.GetProfileString(kLiveSection, "Sources", every)))
        s.sources.push_back(all[i].key);
    s.expansion = ParseLiveExpansion(p.GetProfileString(kLiveSection, "Expansion", "seed"));
    s.secondLevel = p.GetProfileInt(kLiveSection, "Second Level", 0) != 0;
    s.budget = static_cast<size_t>(std::max(0, p.GetProfileInt(kLiveSection, "Budget", 300)));
    s.interval =
        std::chrono::milliseconds(std::max(0, p.GetProfileInt(kLiveSection, "Interval ms", 750)));
    s.timeout = std::chrono::milliseconds(
        std::clamp(p.GetProfileInt(kLiveSection, "Timeout ms", 10000), 100, 600000));
    // The user's locale gives the default language and country ("en_US" -> en, us).
    const QStringList parts = QLocale::system().name().split(QLatin1Char('_'));
    std::string lang = "en", country = "us";
    if (parts.size() == 2 && parts[0].size() == 2 && parts[1].size() == 2) {
        lang = ToLocal(parts[0].toLower());
        country = ToLocal(parts[1].toLower());
    }
    s.lang = Trim(p.GetProfileString(kLiveSection, "Language", lang));
    s.country = Trim(p.GetProfileString(kLiveSection, "Country", country));
    s.demand = p.GetProfileInt(kLiveSection, "Demand", 1) != 0;
    s.demandBudget = static_cast<size_t>(std::max(
        0, p.GetProfileInt(kLiveSection, "Demand Budget", static_cast<int>(kDefaultDemandBudget))));
    return s;
}

CLiveSessionSetup LiveSessionSetup(const std::vector<CLiveSource>& all, CLiveSettings settings,
                                   std::vector<std::string> seeds,
                                   std::shared_ptr<CLiveHistory> history) {
    const auto section = EndpointSection(Endpoints(), "live");
    CLiveSessionSetup setup;
    setup.sources = all;
    setup.settings = std::move(settings);
    setup.seeds = std::move(seeds);
    setup.titlesUrl = LiveDemandTemplate(section, kLiveWikiTitlesKey, kDefaultWikiTitlesUrl);
    setup.pageviewsUrl =
        LiveDemandTemplate(section, kLiveWikiPageviewsKey, kDefaultWikiPageviewsUrl);
    setup.userAgent = WebUserAgent();
    setup.history = std::move(history);
    return setup;
}

bool TakeLiveCliPrivacyLine(SettingsStore& p) {
    if (p.GetProfileInt(kLiveSection, "Command Line Notice Shown", 0) == 1)
        return false;
    p.WriteProfileInt(kLiveSection, "Command Line Notice Shown", 1);
    return true;
}

bool TakeLiveDemandNotice(SettingsStore& p, const CLiveSettings& settings) {
    if (!settings.demand || p.GetProfileInt(kLiveSection, "Demand Notice Shown", 0) == 1)
        return false;
    p.WriteProfileInt(kLiveSection, "Demand Notice Shown", 1);
    return true;
}
