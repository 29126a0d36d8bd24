/*
 * Provides the window, the recording pages and the local endpoints on which the keyword tab tests
 * run. The fixture first writes an endpoints file that leads to its two loopback servers, then
 * builds a sheet holding four keyword tabs and a pad. Go starts a lookup on a tab and WaitIdle
 * waits for it to end, while pages and sheet note the messages that pass through them before
 * handing them on. The sheet also stands in for the main window by relaying pad and lookup
 * messages to the right page. Closing destroys the sheet first and then joins the workers.
 */
#include "keywords_ui_env.h"

#include "platform/worker_set.h"
#include "resources/endpoints.h"
#include "resources/strings.h"

#include <QComboBox>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

// Binary mode keeps line ends as stored. A file that cannot be opened marks the test as failed but
// does not stop it; the caller then gets an empty string.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/keywords_ui/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return out.str();
}

intptr_t CRecordingPage::WindowProc(const CPageMessage& msg) {
    // Recorded before the page handles it, so the order stays that of arrival even if handling
    // sends further messages.
    m_messages.push_back(msg.message);
    if (msg.message == WM_LOOKUP_STATUS && msg.wParam == kStatusText)
        m_statusTexts.push_back(msg.text);
    return CKeywordPage::WindowProc(msg);
}

CPadRecorder::CPadRecorder()
    : CPropertyPage(DlgTemplate{136, "kPad", 318, 221, "MS Sans Serif", 8, {}}) {}

CKeywordTabs::CKeywordTabs() {
    // The names reach further than the screen: the tests read a tab's stored history count from a
    // profile section of the same name.
    overture.SetSourceName("Overture");
    overtureUk.SetSourceName("Overture UK");
    lycos.SetSourceName("Lycos");
    teoma.SetSourceName("Teoma");
}

CTestSheet::CTestSheet() : CPropertySheet(kSheetCaption) {
    for (CRecordingPage* page : m_tabs.All)
        AddPage(page);
    AddPage(&m_tabs.pad);
    SetTabText(1, "Ov.UK");
}

CTestSheet::~CTestSheet() {
    // Must happen here: m_tabs and its pages are destroyed before the base class destructor runs.
    Shutdown();
}

CKeywordPage* CTestSheet::ActiveKeywordPage() const {
    // Yields null when the pad is in front, so callers have to test the result.
    CPropertyPage* page = GetActivePage();
    for (CRecordingPage* k : m_tabs.All)
        if (page == k)
            return k;
    return nullptr;
}

void CTestSheet::OnOK() {
    // Enter ends up as a posted Go command. The base class is not called, so the sheet is not
    // closed.
    if (CKeywordPage* page = ActiveKeywordPage())
        page->PostCommand(IDC_GO);
}

intptr_t CTestSheet::WindowProc(const CPageMessage& msg) {
    if (msg.message == WM_SHEET_ADD_TO_KPAD) {
        // The pad's page is created by its first activation, so it is brought forward once and the
        // earlier tab restored; the word can then be added.
        if (!m_tabs.pad.IsCreated()) {
            CPropertyPage* previous = GetActivePage();
            SetActivePage(&m_tabs.pad);
            SetActivePage(previous);
        }
        if (m_tabs.pad.IsCreated())
            m_tabs.pad.m_words.push_back(msg.text);
    } else if (msg.message == WM_SHEET_LOOKUP_SELECTED) {
        // Counted before looking for a page or a selected row, so tests can see a relay that leads
        // to no lookup.
        ++m_nLookupRelays;
        if (CKeywordPage* page = ActiveKeywordPage())
            page->LookUpSelected();
    }
    return CPropertySheet::WindowProc(msg);
}

void PointEndpointsAt(const CTempProgramFolder& folder, const std::string& host,
                      const std::string& ukHost, const std::string& secureHost) {
    // All sources share one loopback host here, so queries are told apart by their paths.
    folder.WriteFile("endpoints.ini", "[keywords]\n"
                                      "overture_inventory = " +
                                          host +
                                          "\n"
                                          "overture_inventory_uk = " +
                                          ukHost +
                                          "\n"
                                          "overture_secure = " +
                                          (secureHost.empty() ? host : secureHost) +
                                          "\n"
                                          "lycos = " +
                                          host +
                                          "\n"
                                          "teoma = " +
                                          host +
                                          "\n"
                                          "[recognize]\n"
                                          "lycos = /main/default.asp\n"
                                          "overture = /d/searchinventory/ sugKeywrd.jhtml\n"
                                          "teoma = /search\n"
                                          "[open_in]\n"
                                          "overture = ov.example.test\n"
                                          "overture_uk = uk.ov.example.test\n"
                                          "google = google.example.test\n");
    // Comes after the write, since the new hosts take effect through this reload. An empty
    // secureHost has fallen back to host by then.
    ReloadEndpoints();
}

void KeywordUiFixture::SetUp() {
    PointEndpointsAt(folder, "127.0.0.1:" + std::to_string(server.Port()),
                     "127.0.0.1:" + std::to_string(ukServer.Port()));
}

void KeywordUiFixture::TearDown() {
    CloseWindow();
}

void KeywordUiFixture::BuildWindow() {
    sheet = std::make_unique<CTestSheet>();
    // Points into the sheet, so it is valid just as long as the sheet lives; CloseWindow clears it
    // first.
    tabs = &sheet->m_tabs;
}

void KeywordUiFixture::OpenWindow() {
    BuildWindow();
    sheet->show();
    ProcessEvents();
}

// May run twice, as when a test closes the window itself and TearDown follows: resetting an empty
// pointer does nothing.
void KeywordUiFixture::CloseWindow() {
    tabs = nullptr;
    sheet.reset();
    AppWorkers().StopAndJoinAll();
}

void KeywordUiFixture::ServeAll(const std::string& fixture) {
    const std::string body = ReadFixture(fixture);
    for (CFixtureServer* s : {&server, &ukServer})
        for (const char* path : {kLycosPath, kOverturePath, kTeomaPath})
            s->Page(path, 200, body);
}

void KeywordUiFixture::Go(CKeywordPage& page, const std::string& seed) {
    // The tab is activated before its box is filled, because activation refills the box and would
    // drop the seed. Returns without waiting for the lookup.
    sheet->SetActivePage(&page);
    page.SeedBox()->setEditText(QString::fromStdString(seed));
    page.GoButton()->click();
}

bool KeywordUiFixture::WaitIdle(CKeywordPage& page) {
    // Both conditions are needed: after an abort the page can already be idle while a worker is
    // still finishing.
    return WaitUntil([&] { return !page.IsRunning() && AppWorkers().Running() == 0; });
}
