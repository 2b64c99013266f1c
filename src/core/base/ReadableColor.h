#pragma once

#include <QColor>

namespace razu::ReadableColor {

// The least contrast against its background that small text is given: 4.5:1 is what text
// needs, and small text (a 10-point monospaced hint) measures up to a fifth below its
// colour's own contrast, since its thin strokes do not fill whole pixels.
inline constexpr double kLeast = 5.6;
// The least that large text and the borders of controls are given (3:1 needed).
inline constexpr double kLeastLarge = 3.3;

// The contrast ratio of two colours (1 to 21) from their relative luminance, as the
// accessibility rules define both.
double luminance(const QColor& color);
double contrast(const QColor& a, const QColor& b);

// `over` laid on `under` at the share (0 to 1) of its strength, opaque.
QColor blend(const QColor& over, const QColor& under, double share);

// The colour of `text` at the share over the background, or, where that would read below
// `least` against the background, the faintest blend of the two that reaches it (the text
// itself when not even that does).
QColor atLeast(const QColor& text, const QColor& background, double share, double least = kLeast);

// A dim text colour for the share (0 to 1) at which the text shows, as an opacity over the
// background would: from `least` at the faintest share in use (0.28) up to the text's own
// contrast at 1, evenly on the scale of contrast ratios, so that a dimmer share reads
// dimmer but every one reads. Its contrast never falls below `least`.
QColor dimText(const QColor& text, const QColor& background, double share, double least = kLeast);

} // namespace razu::ReadableColor
