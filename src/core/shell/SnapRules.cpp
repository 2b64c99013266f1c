#include "core/shell/SnapRules.h"

#include "core/base/Text.h"
#include "core/shell/TodoList.h"

namespace razu::SnapRules {

QString selectionFailedText(const QString& reason) {
    return QStringLiteral("screencapture failed: ") + reason;
}

SpoolPart pngPart(QByteArray png) {
    return SpoolPart::image(std::move(png), QStringLiteral("image/png"), QStringLiteral("png"));
}

std::variant<SpoolPart, QString> clipboardPart(const std::optional<QByteArray>& png,
                                               const std::optional<QString>& text) {
    if (png && !png->isEmpty()) return pngPart(*png);
    if (text && !text::fullTrim(*text).isEmpty())
        return looksLikeTodoList(*text) ? SpoolPart::todo(*text) : SpoolPart::text(*text);
    return clipboardEmptyText;
}

} // namespace razu::SnapRules
