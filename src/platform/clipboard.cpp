/*
 * Passes text through FromLocal and ToLocal on its way to and from Qt's clipboard; without a
 * clipboard, writing returns false and reading gives empty text.
 */
#include "platform/clipboard.h"

#include "platform/text_conv.h"

#include <QClipboard>
#include <QGuiApplication>

bool SetClipboardText(const std::string& strText) {
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip)
        return false;
    clip->setText(FromLocal(strText));
    return true;
}

std::string GetClipboardText() {
    QClipboard* clip = QGuiApplication::clipboard();
    return clip ? ToLocal(clip->text()) : std::string();
}
