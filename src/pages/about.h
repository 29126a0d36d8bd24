#pragma once
// The about tab ("More"): the publisher line, the notice, and the co-brand partner's link
// buttons, up to three of them dressed with a bitmap or a clip from the program folder.
#include "platform/property_page.h"
#include "resources/cobrand.h"

#include <QFont>

#include <string>

class CAnimateCtrl;
class CBitmapButton;
class QLabel;

// The partner's build settings as the page uses them.
struct CCobrandConfig {
    std::string partnerName;
    std::string slogan;
    std::string homeAddress;
    std::string links[3];
    std::string decorations[3];
    static CCobrandConfig FromBuild();
};

enum class SlotKind { Bitmap, Clip, Caption };
// A slot names a bitmap when ".BMP" occurs (in any letter case) anywhere but at its start,
// else a clip when ".AVI" does; otherwise it is a caption.
SlotKind ClassifySlot(const std::string& slot);

// The page name of the other product's page.
inline constexpr const char* kOtherProductPage = "sitewatch";

class CAbout : public CPropertyPage {
    Q_OBJECT
public:
    CAbout();
    explicit CAbout(CCobrandConfig config);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange& dx) override;

    void OnPartnerLink();
    void OnProductLink();
    void OnSloganLink();
    void OnHomeLink();
    // A left-button release at point (page coordinates).
    void OnLButtonUp(const QPoint& point);

    QFont m_fontBig;
    QFont m_fontSmall;
    QLabel* m_noticeLine = nullptr;     // 1042
    CAnimateCtrl* m_anim3 = nullptr;    // 1049
    CAnimateCtrl* m_anim2 = nullptr;    // 1050
    CAnimateCtrl* m_anim1 = nullptr;    // 1048
    CBitmapButton* m_product = nullptr; // 1034
    CBitmapButton* m_partner = nullptr; // 1031
    CBitmapButton* m_slogan = nullptr;  // 1007
    QLabel* m_publisher = nullptr;      // 1045
    QLabel* m_notice = nullptr;         // 1033
    QLabel* m_static1011 = nullptr;     // 1011 (not in the template)
    CBitmapButton* m_home = nullptr;    // 1008
    std::string m_strNotice;
    std::string m_strNoticeLine;

protected:
    QWidget* CreateControl(const DlgItem& item, QWidget* parent) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplySlot(const std::string& slot, int nSlot, CBitmapButton* button, CAnimateCtrl* anim,
                   const QRect& alignEdge);
    void Open(const std::string& link, const std::string& fallbackPage);

    CCobrandConfig m_config;
};
