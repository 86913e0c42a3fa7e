#pragma once
// Qt's strings as the UTF-8 bytes the model keeps its paths and texts in.
#include <QByteArray>
#include <QString>
#include <string>

namespace ozo {

inline std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace ozo
