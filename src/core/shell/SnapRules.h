#pragma once

#include "core/service/OutboxTypes.h"
#include "core/shell/CaptureContext.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace razu {

// The decisions of the snaps (area, screen, clipboard) that need no screen, clipboard or
// upload client, and the texts they tell the user.
namespace SnapRules {

inline const QString areaKind = QStringLiteral("area");
inline const QString screenKind = QStringLiteral("screen");
inline const QString clipboardKind = QStringLiteral("clipboard");

inline const QString clipboardEmptyText = QStringLiteral("Clipboard has no image or text to snap");
inline const QString screenEmptyText =
    QStringLiteral("Screen capture produced nothing — grant Screen Recording to Brisquel Vuze");
inline const QString encodeFailedText = QStringLiteral("Could not encode the capture");
// An area or screen snap asked for while the other one is still under way.
inline const QString busyText =
    QStringLiteral("A snap is already under way — finish or cancel it first");
// The area selection, or the desktop's screenshot, failed (the tool is missing, crashed or
// refused).
QString selectionFailedText(const QString& reason);

// A PNG image part.
SpoolPart pngPart(QByteArray png);

// The clipboard snap's part: the image (as PNG) when there is one; else the text, as it
// is, when it is not blank: a todo part when it reads as a todo list, else a text part.
// Otherwise the text to tell the user instead.
std::variant<SpoolPart, QString> clipboardPart(const std::optional<QByteArray>& png,
                                               const std::optional<QString>& text);

} // namespace SnapRules

} // namespace razu
