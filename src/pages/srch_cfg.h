#pragma once
// The options tab: the settings other tabs read (history size, cache clearing at start, the
// shared drop-down list, link-pop list clearing, the alternate GoTo address). Read when the
// page is created, written when it is left; the cache box is written at each click.
#include "platform/property_page.h"

class CSpinButtonCtrl;
class QGroupBox;

class CSrchCfg : public CPropertyPage {
    Q_OBJECT
public:
    CSrchCfg();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange& dx) override;

    void OnClearCacheAtStart();

    QGroupBox* m_frame = nullptr;      // 1063
    CSpinButtonCtrl* m_spin = nullptr; // 1013
    int m_bClearCacheAtStart = 0;      // 1015
    int m_nHistorySize = 0;            // 1012
    int m_bSharedList = 0;             // 1035
    int m_bClearLinkPopList = 0;       // 1046
    int m_bGoToBackup = 0;             // 1061

protected:
    QWidget* CreateControl(const DlgItem& item, QWidget* parent) override;
};
