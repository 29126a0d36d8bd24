#pragma once
// Surroundings of the keyword tab tests: the four tabs in a small main window that relays
// like the real one, endpoints pointed at fixture servers, reply fixtures, and a recording
// stand-in for the desktop's URL opener.
#include "keywords/keyword_page.h"
#include "net/messages.h"
#include "platform/property_sheet.h"
#include "support/fixture_server.h"
#include "support/recording_opener.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

std::string ReadFixture(const std::string& name);

// Paths of the suggestion queries on the fixture servers.
inline constexpr const char kLycosPath[] = "/main/default.asp";
inline constexpr const char kOverturePath[] = "/d/searchinventory/suggestion/";
inline constexpr const char kTeomaPath[] = "/search";

// A keyword tab that also records every status text it was sent.
class CRecordingPage : public CKeywordPage {
public:
    intptr_t WindowProc(const CPageMessage& msg) override;
    std::vector<std::string> m_statusTexts;
    std::vector<unsigned> m_messages;
};

// Stands in for the keyword pad: the words the relay handed it.
class CPadRecorder : public CPropertyPage {
public:
    CPadRecorder();
    std::vector<std::string> m_words;
};

// The pages of the window, in tab order.
struct CKeywordTabs {
    CKeywordTabs();
    CRecordingPage overture, overtureUk, lycos, teoma;
    CPadRecorder pad;
    CRecordingPage* All[4] = {&overture, &overtureUk, &lycos, &teoma};
};

// Enter presses Go on the tab in front; WM_USER+5 adds a word to the pad (creating the pad
// page quietly when needed); WM_USER+6 looks up the selected entry of the tab in front.
class CTestSheet : public CPropertySheet {
public:
    CTestSheet();
    ~CTestSheet() override;
    intptr_t WindowProc(const CPageMessage& msg) override;
    CKeywordPage* ActiveKeywordPage() const;
    CKeywordTabs m_tabs;
    int m_nLookupRelays = 0;

protected:
    void OnOK() override;
};

// Writes endpoints.ini (all keyword hosts on host, the UK inventory on ukHost, the secure
// Overture server on secureHost when given) and makes it the configuration in force.
void PointEndpointsAt(const CTempProgramFolder& folder, const std::string& host,
                      const std::string& ukHost, const std::string& secureHost = std::string());

struct KeywordUiFixture : ::testing::Test {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    CFixtureServer server;
    CFixtureServer ukServer;
    std::unique_ptr<CTestSheet> sheet;
    CKeywordTabs* tabs = nullptr; // the window's pages

    // Builds the window without showing it.
    void BuildWindow();

    void SetUp() override;
    void TearDown() override;
    // Builds the tabs and the window and shows the first tab.
    void OpenWindow();
    // Ends the run as closing the window would: links closed, workers joined, pages saved.
    void CloseWindow();
    // Serves every suggestion path of both servers with the fixture.
    void ServeAll(const std::string& fixture);

    // Brings the tab to front, types the seed and presses Go!.
    void Go(CKeywordPage& page, const std::string& seed);
    // Waits until the lookup has ended and every worker is gone.
    bool WaitIdle(CKeywordPage& page);
};
