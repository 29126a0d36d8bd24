#pragma once
// CContextMenuKey: Shift+F10 opens the keyboard context menu, as the Menu key does. UI thread
// only.
//
// The X11 platform turns the Menu key into a keyboard context-menu event for the focused
// window, which hands it to its focus widget at the current item or the text cursor; Shift+F10
// is only a key press there. While one of these lives, it watches the application's key
// presses and sends the window of a Shift+F10 that same event, so every widget with a keyboard
// menu gets it from both keys and no widget needs to know.
#include <QObject>

class CContextMenuKey : public QObject {
    Q_OBJECT
public:
    CContextMenuKey();
    ~CContextMenuKey() override;
    CContextMenuKey(const CContextMenuKey&) = delete;
    CContextMenuKey& operator=(const CContextMenuKey&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
