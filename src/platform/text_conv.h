#pragma once
// Texts are bytes in the user's locale encoding everywhere but at a widget.
#include <QString>
#include <string>

inline QString FromLocal(const std::string& s) {
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string ToLocal(const QString& s) {
    const QByteArray b = s.toLocal8Bit();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}
