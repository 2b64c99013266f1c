#include "core/shell/DisplayChoice.h"

#include <algorithm>

namespace razu::DisplayChoice {

std::optional<quint32> displayAt(const QList<DisplayArea>& displays, QPointF point) {
    for (const DisplayArea& display : displays) {
        const QRect& r = display.bounds;
        if (point.x() >= r.x() && point.x() < r.x() + r.width() && point.y() >= r.y() &&
            point.y() < r.y() + r.height())
            return display.id;
    }
    return std::nullopt;
}

quint32 focused(const QList<DisplayArea>& displays,
                const QList<std::optional<QRect>>& frontAppWindows, std::optional<QPoint> pointer) {
    if (displays.isEmpty()) return 0;
    for (const std::optional<QRect>& window : frontAppWindows) {
        if (!window || window->width() <= 1 || window->height() <= 1) continue;
        const QPointF centre(window->x() + window->width() * 0.5,
                             window->y() + window->height() * 0.5);
        if (const auto id = displayAt(displays, centre)) return *id;
    }
    if (pointer) {
        if (const auto id = displayAt(displays, *pointer)) return *id;
    }
    const auto main = std::find_if(displays.begin(), displays.end(),
                                   [](const DisplayArea& display) { return display.main; });
    return main != displays.end() ? main->id : displays.front().id;
}

} // namespace razu::DisplayChoice
