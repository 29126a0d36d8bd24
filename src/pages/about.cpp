/*
 * Fills the about page from the co-brand settings and turns clicks into link launches.
 * CreateControl supplies the special widgets, DoDataExchange binds them to members, and
 * OnInitDialog then dresses three slots through ApplySlot. A slot that names a clip has its button
 * hidden, so a click there is handled as a mouse release on the page: OnLButtonUp finds the clip
 * under the point and posts the command of the button it replaced.
 */
#include "pages/about.h"

#include "common/decipher_text.h"
#include "controls/launch_url.h"
#include "pages/avi_clip.h"
#include "pages/bitmap_file.h"
#include "platform/animate_ctrl.h"
#include "platform/bitmap_button.h"
#include "platform/program_folder.h"
#include "platform/text_conv.h"
#include "resources/cobrand.h"
#include "resources/dialog_107.h"
#include "resources/icons.h"

#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cctype>

namespace {

enum : int {
    IDC_SLOGAN = 1007,
    IDC_HOME = 1008,
    IDC_STATIC_1011 = 1011,
    IDC_PARTNER = 1031,
    IDC_NOTICE = 1033,
    IDC_PRODUCT = 1034,
    IDC_NOTICE_LINE = 1042,
    IDC_PUBLISHER = 1045,
    IDC_ANIM1 = 1048,
    IDC_ANIM3 = 1049,
    IDC_ANIM2 = 1050,
    IDC_ICON = 128,
};

// nWeight is cast unchanged because Qt 6 font weights run from 1 to 1000: 700 is Bold and 600 is
// DemiBold.
QFont ArialFont(int nHeight, int nWeight) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif); // pitch-and-family: variable pitch, Swiss
    f.setPixelSize(nHeight);
    f.setWeight(static_cast<QFont::Weight>(nWeight));
    return f;
}

// Copies line by line through scanLine, which follows the image's own stride. pixels must hold at
// least width * height values.
QImage ToImage(int width, int height, const CClipFrame& pixels) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + size_t(y) * width, width,
                    reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image;
}

// Keeps the widget's size and top edge, putting its right edge on the edge's.
void AlignRight(QWidget* w, const QRect& edge) {
    // QRect::right() is left + width - 1, hence the + 1. With an edge at x 100 and 50 wide,
    // right() is 149, so a widget 30 wide moves to 120 and covers 120 to 149.
    w->move(edge.right() + 1 - w->width(), w->y());
}

} // namespace

CCobrandConfig CCobrandConfig::FromBuild() {
    CCobrandConfig c;
    c.partnerName = CobrandPartnerName();
    c.slogan = CobrandSlogan();
    c.homeAddress = CobrandHomeAddress();
    for (int i = 0; i < 3; ++i) {
        // The build settings number their slots from 1, the arrays from 0: links[0] comes from
        // CobrandLink(1).
        c.links[i] = CobrandLink(i + 1);
        c.decorations[i] = CobrandSlot(i + 1);
    }
    return c;
}

SlotKind ClassifySlot(const std::string& slot) {
    std::string upper = slot;
    // The cast to unsigned char is needed because toupper is undefined for negative char values,
    // which non-ASCII letters can have.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The bitmap test comes first, so "a.bmp.avi" is a bitmap. A bare ".bmp" is a caption, since
    // the search starts at index 1.
    if (upper.size() > 1 && upper.find(".BMP", 1) != std::string::npos)
        return SlotKind::Bitmap;
    if (upper.size() > 1 && upper.find(".AVI", 1) != std::string::npos)
        return SlotKind::Clip;
    return SlotKind::Caption;
}

CAbout::CAbout() : CAbout(CCobrandConfig::FromBuild()) {}

CAbout::CAbout(CCobrandConfig config)
    : CPropertyPage(DialogTemplate107()), m_fontBig(ArialFont(18, 700)),
      m_fontSmall(ArialFont(14, 600)), m_config(std::move(config)) {
    // Commands are keyed by the button's id, so a command posted by OnLButtonUp reaches the same
    // handler as a press of the button.
    MapCommand(IDC_PARTNER, [this] { OnPartnerLink(); });
    MapCommand(IDC_PRODUCT, [this] { OnProductLink(); });
    MapCommand(IDC_SLOGAN, [this] { OnSloganLink(); });
    MapCommand(IDC_HOME, [this] { OnHomeLink(); });
}

// The types made here must match the ones DoDataExchange asks Item for. Other ids get null.
QWidget* CAbout::CreateControl(const DlgItem& item, QWidget* parent) {
    switch (item.id) {
    case IDC_PARTNER:
    case IDC_PRODUCT:
    case IDC_SLOGAN:
    case IDC_HOME: {
        auto* b = new CBitmapButton(parent);
        b->setText(FromLocal(item.text));
        // Without this, a push button inside a QDialog can become the default button and be
        // pressed by Enter.
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("text-align: right;"));
        return b;
    }
    case IDC_ANIM1:
    case IDC_ANIM2:
    case IDC_ANIM3:
        return new CAnimateCtrl(parent);
    default:
        return nullptr;
    }
}

void CAbout::DoDataExchange(CDataExchange& dx) {
    m_noticeLine = Item<QLabel>(IDC_NOTICE_LINE);
    m_anim3 = Item<CAnimateCtrl>(IDC_ANIM3);
    m_anim2 = Item<CAnimateCtrl>(IDC_ANIM2);
    m_anim1 = Item<CAnimateCtrl>(IDC_ANIM1);
    m_product = Item<CBitmapButton>(IDC_PRODUCT);
    m_partner = Item<CBitmapButton>(IDC_PARTNER);
    m_slogan = Item<CBitmapButton>(IDC_SLOGAN);
    m_publisher = Item<QLabel>(IDC_PUBLISHER);
    m_notice = Item<QLabel>(IDC_NOTICE);
    m_static1011 = Item<QLabel>(IDC_STATIC_1011);
    m_home = Item<CBitmapButton>(IDC_HOME);
    DDX_Text(dx, IDC_NOTICE, m_strNotice);
    DDX_Text(dx, IDC_NOTICE_LINE, m_strNoticeLine);
}

bool CAbout::OnInitDialog() {
    // The control members used below are set only in DoDataExchange, so the exchange must have run
    // by the time this returns; with null members the slots, fonts and hiding are skipped.
    CPropertyPage::OnInitDialog();
    if (auto* icon = Item<QLabel>(IDC_ICON))
        icon->setPixmap(AppIcon().pixmap(icon->size()));

    const CStoredBlock notice = NoticeLineBlock();
    SetDlgItemText(IDC_NOTICE_LINE, DecipherText(notice.data, notice.length));
    SetDlgItemText(IDC_PUBLISHER, m_config.partnerName);

    const QRect alignEdge = m_home ? m_home->geometry() : QRect();
    ApplySlot(m_config.decorations[0], 1, m_partner, m_anim1, alignEdge);
    ApplySlot(m_config.decorations[1], 2, m_product, m_anim2, alignEdge);
    ApplySlot(m_config.decorations[2], 3, m_slogan, m_anim3, alignEdge);

    // Set after the slots are dressed, so the slogan replaces a caption that slot 3 put on the
    // same button.
    SetDlgItemText(IDC_HOME, m_config.partnerName + " ");
    SetDlgItemText(IDC_SLOGAN, m_config.slogan + " ");

    for (QWidget* w : {static_cast<QWidget*>(m_slogan), static_cast<QWidget*>(m_home)})
        if (w)
            w->setFont(m_fontSmall);
    // The casts give the list a single element type; QLabel* and CBitmapButton* together would not
    // deduce one.
    for (QWidget* w : {static_cast<QWidget*>(m_publisher), static_cast<QWidget*>(m_product),
                       static_cast<QWidget*>(m_partner)})
        if (w)
            w->setFont(m_fontBig);

    // Hidden last, whatever the slots did to these two buttons. A clip in m_anim1 or m_anim2 is a
    // widget of its own and stays shown.
    if (m_partner)
        m_partner->hide();
    if (m_product)
        m_product->hide();
    return true;
}

// Dresses one slot; nSlot counts from 1 and only decides the right alignment. A bitmap that cannot
// be loaded leaves the button as it was, while a clip's button is hidden even when its file fails
// to load.
void CAbout::ApplySlot(const std::string& slot, int nSlot, CBitmapButton* button,
                       CAnimateCtrl* anim, const QRect& alignEdge) {
    if (!button || !anim)
        return;
    switch (ClassifySlot(slot)) {
    case SlotKind::Bitmap: {
        QImage bitmap;
        std::vector<uint32_t> palette;
        if (!LoadBitmapFile(ProgramFolder() + slot, bitmap, &palette))
            return;
        button->LoadBitmaps(bitmap);
        button->SetOwnerDraw(true);
        button->SizeToContent();
        // Must follow SizeToContent, because the new left position is worked out from the final
        // width.
        if (nSlot == 2)
            AlignRight(button, alignEdge);
        return;
    }
    case SlotKind::Clip: {
        button->hide();
        // A hidden widget keeps its geometry, so the clip can still take over the button's place.
        anim->setGeometry(button->geometry());
        CAviClip clip;
        if (LoadAviFile(ProgramFolder() + slot, clip)) {
            // A repeated frame stays one shared image.
            std::vector<QImage> frames;
            frames.reserve(clip.frames.size());
            // Repeats are found by comparing pointers, and QImage copies share their pixels:
            // frames A, A, B cost two conversions. The null start never equals a frame, so back()
            // is not called on an empty vector.
            const CClipFrame* last = nullptr;
            for (const auto& f : clip.frames) {
                if (f.get() == last)
                    frames.push_back(frames.back());
                else
                    frames.push_back(ToImage(clip.width, clip.height, *f));
                last = f.get();
            }
            // Microseconds become whole milliseconds, at least 1: 66666 gives 66, and 500 would
            // give 0 but is raised to 1.
            anim->Open(std::move(frames), std::max(1, clip.frameMicros / 1000));
        }
        anim->show();
        if (nSlot == 2 || nSlot == 3)
            AlignRight(anim, alignEdge);
        return;
    }
    case SlotKind::Caption:
        button->setText(FromLocal(slot));
        return;
    }
}

bool CAbout::OnSetActive() {
    SetDlgItemText(IDC_NOTICE, NoticeText());
    return CPropertyPage::OnSetActive();
}

// An empty link falls back to the site's own page of the given name; the home link does not come
// through here and has no fallback.
void CAbout::Open(const std::string& link, const std::string& fallbackPage) {
    LaunchUrl(link.empty() ? SiteLink(fallbackPage) : link, SW_SHOW);
}

void CAbout::OnPartnerLink() {
    Open(m_config.links[0], "partner");
}

void CAbout::OnProductLink() {
    Open(m_config.links[1], kOtherProductPage);
}

void CAbout::OnSloganLink() {
    Open(m_config.links[2], "more");
}

void CAbout::OnHomeLink() {
    LaunchUrl(m_config.homeAddress, SW_SHOW);
}

void CAbout::OnLButtonUp(const QPoint& point) {
    // Hidden clips do not count, and where clips overlap the lowest numbered one wins.
    auto hit = [&point](const CAnimateCtrl* a) {
        return a && !a->isHidden() && a->geometry().contains(point);
    };
    if (hit(m_anim1))
        PostCommand(IDC_PARTNER);
    else if (hit(m_anim2))
        PostCommand(IDC_PRODUCT);
    else if (hit(m_anim3))
        PostCommand(IDC_SLOGAN);
}

void CAbout::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes here too.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        CPropertyPage::mousePressEvent(event);
}

void CAbout::mouseReleaseEvent(QMouseEvent* event) {
    CPropertyPage::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
}
