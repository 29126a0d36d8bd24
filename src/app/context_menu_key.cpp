#include "app/context_menu_key.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

CContextMenuKey::CContextMenuKey() {
    qApp->installEventFilter(this);
}

CContextMenuKey::~CContextMenuKey() {
    qApp->removeEventFilter(this);
}

bool CContextMenuKey::eventFilter(QObject* watched, QEvent* event) {
    // The press reaches the window first and its focus widget next; the widget's turn is the
    // one a widget's own test sees too.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    QWindow* window = static_cast<QWidget*>(watched)->window()->windowHandle();
    if (!window)
        return false;
    // What the platform sends for the Menu key: the pointer's place, which the window replaces
    // with the focus widget's current item or cursor, and no modifiers.
    const QPoint global = QCursor::pos();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, window->mapFromGlobal(global), global,
                           Qt::NoModifier);
    QCoreApplication::sendEvent(window, &menu);
    return true;
}
