#pragma once
// CLinkLabel: a static text shown as a hyperlink. Coloured and underlined, with the hand
// cursor and a tooltip showing its URL; a click opens the URL with LaunchUrl and turns the
// text to the visited colour, or beeps and says why the URL could not be opened.
//
// A page keeps one as a member and, once its dialog is built (OnInitDialog), lets it take the
// place of the template's static text: m_link.Attach(Item<QLabel>(1054)). A page that builds
// the label itself in CreateControl calls Attach() after the builder has placed it.
// Screen readers see it as a link named by its text, with the URL as its value; its press
// action is a click. The colours are the designed ones on a light palette and follow a dark one.
// UI thread only.
#include <QColor>
#include <QLabel>
#include <QRect>

#include <functional>
#include <string>

// The rectangle (in the parent's coordinates) a static control with the given SS_ alignment
// style takes when fitted to text of the given size: centred keeps its centre (SS_CENTER, and
// vertically SS_CENTERIMAGE), right-aligned its right edge, otherwise the top left stays.
QRect FitRectToText(const QRect& rcControl, const QSize& szText, unsigned nStyle);

class CLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLinkLabel(QWidget* parent = nullptr);

    // Takes pStatic's place (parent, id, place, stacking, text, alignment, font, visibility,
    // enabled state), deletes it, and runs the attach steps. False when pStatic is null.
    bool Attach(QLabel* pStatic);
    // Runs the attach steps on this label as it stands: the text and URL fill each other in,
    // the font gets its underline, the label is fitted to its text, cursor and tooltip set.
    void Attach();
    bool IsAttached() const { return m_bAttached; }

    // Sets or changes the URL; once attached, refits the label and updates the tooltip.
    void SetLinkUrl(const std::string& strUrl);
    const std::string& GetLinkUrl() const { return m_strUrl; }

    void SetVisited(bool bVisited = true);
    bool IsVisited() const { return m_bVisited; }
    bool IsHovering() const { return m_bHovering; }

    QColor LinkColour() const { return m_crLink; }
    QColor VisitedColour() const { return m_crVisited; }
    QColor HoverColour() const { return m_crHover; }
    // The colour the text is drawn in now.
    QColor TextColour() const;

    // The SS_ alignment bits of the label (from its alignment).
    unsigned GetStyle() const;

    // How a click opens the URL; LaunchUrl unless replaced (tests give their own).
    using Launcher = std::function<int(const std::string& strUrl, int nShowCmd)>;
    void SetLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

    // What a click does: open the URL, then (once the outcome is known) mark visited or beep
    // and report the failure.
    void OnClicked();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Takes the three colours for the palette the label stands on.
    void UpdateColours();
    void OnLaunched(int nResult);
    void FitToText();
    void SetHovering(bool bHovering);
    void ApplyColour();
    void UpdateToolTip();

    QColor m_crLink;
    QColor m_crVisited;
    QColor m_crHover;
    bool m_bHovering = false;
    bool m_bVisited = false;
    bool m_bUnderline = true;
    bool m_bAdjustToFit = true;
    bool m_bAttached = false;
    bool m_bPressed = false;
    bool m_bColouring = false;
    std::string m_strUrl;
    Launcher m_launcher;
};
