#include "platform/linux/X11UserIdle.h"

#include "core/base/Log.h"
#include "platform/linux/X11Connection.h"

#include <xcb/screensaver.h>

#include <mutex>

namespace razu::platform {

struct X11UserIdle::Private {
    explicit Private(const QByteArray& displayName)
        : x11(QStringLiteral("Idle checks"), displayName) {}

    // One line for the whole run: the gate then never sees the user idle.
    void unavailable(const QString& reason) {
        if (logged) return;
        logged = true;
        logLine(QStringLiteral("idle time: ") + reason +
                QStringLiteral("; the user never counts as idle"));
    }

    std::mutex mutex;
    X11Connection x11;
    bool extension = false;
    bool logged = false;
};

X11UserIdle::X11UserIdle(const QByteArray& displayName)
    : d(std::make_unique<Private>(displayName)) {
    xcb_connection_t* c = d->x11.get();
    if (!c) {
        d->unavailable(d->x11.failure().value_or(QStringLiteral("no X display")));
        return;
    }
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, &xcb_screensaver_id);
    d->extension = data && data->present;
    if (!d->extension) d->unavailable(QStringLiteral("the X server has no screen saver extension"));
}

X11UserIdle::~X11UserIdle() = default;

std::optional<double> X11UserIdle::idleSeconds() {
    std::lock_guard lock(d->mutex);
    xcb_connection_t* c = d->x11.get();
    if (!c || !d->extension) return std::nullopt;
    if (d->x11.lost()) {
        d->unavailable(d->x11.lostReason());
        return std::nullopt;
    }
    const auto info = takeReply(c, xcb_screensaver_query_info_reply,
                                xcb_screensaver_query_info(c, d->x11.root()));
    if (!info) return std::nullopt;
    return info->ms_since_user_input / 1000.0;
}

} // namespace razu::platform
