#include "core/base/ReadableColor.h"

#include <algorithm>
#include <cmath>

namespace razu::ReadableColor {

namespace {

// The faintest share the program draws text at; it gets the least contrast.
constexpr double kFaintest = 0.28;

// The blend of text over background whose contrast with the background is `ratio`: the
// contrast grows with the share, since every channel moves towards the text's.
QColor blendReaching(const QColor& text, const QColor& background, double ratio) {
    double low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        const double middle = (low + high) / 2;
        if (contrast(blend(text, background, middle), background) >= ratio)
            high = middle;
        else
            low = middle;
    }
    return blend(text, background, high);
}

} // namespace

double luminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blend(const QColor& over, const QColor& under, double share) {
    share = std::clamp(share, 0.0, 1.0);
    const auto mix = [share](double a, double b) { return b + (a - b) * share; };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())),
                            float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

QColor atLeast(const QColor& text, const QColor& background, double share, double least) {
    const QColor plain = blend(text, background, share);
    if (contrast(plain, background) >= least) return plain;
    if (contrast(text, background) <= least) return blend(text, background, 1);
    return blendReaching(text, background, least);
}

QColor dimText(const QColor& text, const QColor& background, double share, double least) {
    const double full = contrast(text, background);
    if (full <= least) return blend(text, background, 1);
    const double along = std::clamp((share - kFaintest) / (1 - kFaintest), 0.0, 1.0);
    const double ratio = std::exp(std::log(least) * (1 - along) + std::log(full) * along);
    return blendReaching(text, background, ratio);
}

} // namespace razu::ReadableColor
