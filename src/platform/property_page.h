#pragma once
// CPropertyPage: one tab of the main window, built from a dialog template the first time it is
// shown. UI thread only; workers reach a page through GetLink().
//
// Subclasses map command ids to handlers (MapCommand), override OnInitDialog / OnSetActive /
// OnKillActive, exchange control values with members in DoDataExchange, and receive window
// messages in WindowProc.
#include "platform/dialog_template.h"
#include "platform/page_link.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CPropertySheet;
class CPropertyPage;

// Data exchange between controls and members; a failed field stops the transfer.
class CDataExchange {
public:
    CDataExchange(CPropertyPage* page, bool bSaveAndValidate)
        : m_pDlgWnd(page), m_bSaveAndValidate(bSaveAndValidate) {}
    CPropertyPage* m_pDlgWnd;
    bool m_bSaveAndValidate;
    bool m_bFailed = false;
    // The window is ending: a field that cannot be taken keeps its member's value, without a
    // word, and the fields after it are still taken (nothing may wait on the user now).
    bool m_bEnding = false;
};

void DDX_Text(CDataExchange& dx, int id, std::string& value);
// Shows "Please enter an integer." and fails the exchange when the text is not a number.
void DDX_Text(CDataExchange& dx, int id, int& value);
void DDX_Check(CDataExchange& dx, int id, int& value);

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPage(const DlgTemplate& tmpl, QWidget* parent = nullptr);
    ~CPropertyPage() override;

    const DlgTemplate& Template() const { return m_template; }
    std::string GetCaption() const { return m_template.caption; }

    // The window exists (the page was shown once, or created on purpose).
    bool IsCreated() const { return m_bCreated; }
    bool Create();

    virtual bool OnInitDialog();
    virtual bool OnSetActive();
    // Return false to keep the page in front.
    virtual bool OnKillActive();
    virtual void DoDataExchange(CDataExchange& dx);
    bool UpdateData(bool bSaveAndValidate = true);

    QWidget* GetDlgItem(int id) const;
    template <class T> T* Item(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::string& text);

    // Work the page has going (a lookup, a run, an update), which Escape stops before it would
    // end the program. StopWork stops it as the page's own stop button does; UI thread.
    virtual bool IsBusy() const { return false; }
    virtual void StopWork() {}

    // Runs the handler mapped to id; false when the page has none.
    virtual bool OnCommand(int id);
    void PostCommand(int id);

    // Window messages: SendMessage runs WindowProc now (UI thread), PostMessage later.
    intptr_t SendMessage(const CPageMessage& msg);
    void PostMessage(CPageMessage msg);
    virtual intptr_t WindowProc(const CPageMessage& msg);

    // The handle workers use; null before the window exists.
    std::shared_ptr<CPageLink> GetLink() const { return m_link; }
    // Ends the window's life for workers: sends and posts are dropped from now on.
    void CloseLink();

    CPropertySheet* GetSheet() const { return m_pSheet; }
    void SetSheet(CPropertySheet* sheet) { m_pSheet = sheet; }

protected:
    void MapCommand(int id, std::function<void()> handler);
    // Lets a page build its own class for a control of its template; nullptr for the default.
    virtual QWidget* CreateControl(const DlgItem& item, QWidget* parent);

    DlgBaseUnits m_baseUnits;

private:
    DlgTemplate m_template;
    std::map<int, std::function<void()>> m_commands;
    std::shared_ptr<CPageLink> m_link;
    CPropertySheet* m_pSheet = nullptr;
    bool m_bCreated = false;
};
