/*
 * Moves five integer settings between the profile store and the controls of a dialog page. The
 * members stand between the two: UpdateData(false) shows them and UpdateData(true) reads the
 * controls back, with DoDataExchange pairing each member with its control. OnInitDialog loads the
 * members, and OnKillActive stores them all.
 */
#include "pages/srch_cfg.h"

#include "platform/settings_store.h"
#include "platform/spin_button.h"
#include "resources/dialog_106.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

namespace {

enum : int {
    IDC_HISTORY_SIZE = 1012,
    IDC_HISTORY_SPIN = 1013,
    IDC_CLEAR_CACHE = 1015,
    IDC_SHARED_LIST = 1035,
    IDC_CLEAR_LINKPOP_LIST = 1046,
    IDC_GOTO_BACKUP = 1061,
    IDC_LOCAL_DB_FRAME = 1063,
};

constexpr const char* kSection = "Settings";
constexpr int kMinHistory = 1;
constexpr int kMaxHistory = 1000;

// The boxes have two states. A stored 2 (the third state of the original boxes) switches the
// option on for every page that reads it, so it shows, and is kept, as checked; any other
// value outside 0..1 shows, and becomes, unchecked.
void DDX_CheckState(CDataExchange& dx, int id, int& value) {
    // Done only on the way to the controls. value refers to the page's member, so the corrected
    // number is also what a later save writes: 2 becomes 1, while -1 and 3 become 0.
    if (!dx.m_bSaveAndValidate) {
        if (value < 0 || value > 2)
            value = 0;
        else if (value == 2)
            value = 1;
    }
    DDX_Check(dx, id, value);
}

} // namespace

CSrchCfg::CSrchCfg() : CPropertyPage(DialogTemplate106()) {
    MapCommand(IDC_CLEAR_CACHE, [this] { OnClearCacheAtStart(); });
}

QWidget* CSrchCfg::CreateControl(const DlgItem& item, QWidget* parent) {
    if (item.id == IDC_HISTORY_SPIN)
        return new CSpinButtonCtrl(parent);
    return nullptr;
}

void CSrchCfg::DoDataExchange(CDataExchange& dx) {
    if (!m_frame)
        m_frame = Item<QGroupBox>(IDC_LOCAL_DB_FRAME);
    if (!m_spin)
        m_spin = Item<CSpinButtonCtrl>(IDC_HISTORY_SPIN);
    DDX_CheckState(dx, IDC_CLEAR_CACHE, m_bClearCacheAtStart);
    DDX_Text(dx, IDC_HISTORY_SIZE, m_nHistorySize);
    DDX_CheckState(dx, IDC_SHARED_LIST, m_bSharedList);
    DDX_CheckState(dx, IDC_CLEAR_LINKPOP_LIST, m_bClearLinkPopList);
    DDX_CheckState(dx, IDC_GOTO_BACKUP, m_bGoToBackup);
}

bool CSrchCfg::OnInitDialog() {
    SettingsStore& store = Profile();
    m_nHistorySize = store.GetProfileInt(kSection, "History Size", 20);
    m_bClearCacheAtStart = store.GetProfileInt(kSection, "Clear Cache at Start", 0);
    m_bSharedList = store.GetProfileInt(kSection, "Shared DDL", 0);
    m_bClearLinkPopList = store.GetProfileInt(kSection, "Clear Link Pop DDL", 1);
    m_bGoToBackup = store.GetProfileInt(kSection, "GoTo Backup URL", 0);

    // Buddy and range are in place before UpdateData(false) below shows the stored number.
    m_spin = Item<CSpinButtonCtrl>(IDC_HISTORY_SPIN);
    if (m_spin) {
        m_spin->SetBuddy(Item<QLineEdit>(IDC_HISTORY_SIZE));
        m_spin->SetRange(kMinHistory, kMaxHistory);
    }
    m_frame = Item<QGroupBox>(IDC_LOCAL_DB_FRAME);
    if (m_frame)
        m_frame->setTitle(QString());
    UpdateData(false);
    return true;
}

bool CSrchCfg::OnSetActive() {
    // The controls are read first because UpdateData(false) rewrites them all from the members;
    // without this, edits not yet stored would be lost. In between, only the backup choice is
    // fetched again, so a value stored elsewhere in the meantime shows up.
    UpdateData(true);
    m_bGoToBackup = Profile().GetProfileInt(kSection, "GoTo Backup URL", 0);
    UpdateData(false);
    return CPropertyPage::OnSetActive();
}

bool CSrchCfg::OnKillActive() {
    // The result is kept until the settings are written: a failed transfer does not stop the
    // saving, it only makes the page refuse to be left.
    const bool bValid = UpdateData(true);
    SettingsStore& store = Profile();
    store.WriteProfileInt(kSection, "History Size", m_nHistorySize);
    store.WriteProfileInt(kSection, "Clear Cache at Start", m_bClearCacheAtStart);
    store.WriteProfileInt(kSection, "Shared DDL", m_bSharedList);
    store.WriteProfileInt(kSection, "Clear Link Pop DDL", m_bClearLinkPopList);
    store.WriteProfileInt(kSection, "GoTo Backup URL", m_bGoToBackup);
    // The user has been told once already; a second transfer would only repeat the message.
    if (!bValid)
        return false;
    return CPropertyPage::OnKillActive();
}

// The transfer reads every control, but only the cache choice is stored here; the other members
// wait for OnKillActive.
void CSrchCfg::OnClearCacheAtStart() {
    UpdateData(true);
    Profile().WriteProfileInt(kSection, "Clear Cache at Start", m_bClearCacheAtStart);
}
