#include "core/shell/IntakeContext.h"

namespace razu {

namespace {

bool optedIn(const Defaults& defaults) {
    return defaults.boolean(captureCalendarEventKey).value_or(false);
}

} // namespace

std::optional<QString> optedInEvent(const Defaults& defaults, const OptInContextSources& sources,
                                    bool onMainThread) {
    if (!optedIn(defaults) || !sources.currentEventTitle) return std::nullopt;
    return sources.currentEventTitle(onMainThread ? 0 : optInEventWait);
}

std::optional<CaptureContext> optInContext(const Defaults& defaults,
                                           const OptInContextSources& sources, bool onMainThread) {
    if (!optedIn(defaults)) return std::nullopt;
    CaptureContext context = sources.appWindow ? sources.appWindow() : CaptureContext{};
    context.event = optedInEvent(defaults, sources, onMainThread);
    return context;
}

} // namespace razu
