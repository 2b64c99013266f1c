#pragma once

#include "core/shell/AreaSelection.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <variant>

namespace razu {

// The parts of the desktop portal's request protocol that need no bus: where a request's
// answer comes from, and what a screenshot's answer means.
namespace PortalRules {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The object a request answers on: the caller's unique bus name without its ":" and with
// "_" for ".", and the token the caller chose ("/org/freedesktop/portal/desktop/request/
// 1_42/TOKEN" for ":1.42"). The same rule, with "session", names a session.
QString requestPath(const QString& uniqueName, const QString& token);
QString sessionPath(const QString& uniqueName, const QString& token);

// A token for one request: letters, digits and "_" only, unique within this process.
QString newToken(const QString& prefix);

// The answer to a Screenshot request: response 0 with a local "file:" uri names the file
// the desktop wrote; 1 is the user's cancel; anything else (2, a missing or foreign uri)
// is a failure with its reason. An interactive request that the desktop ended with 2 is
// also how some desktops report that the user left the area tool, so its reason says both.
using ScreenshotAnswer = std::variant<QString, AreaSelection::Cancelled, AreaSelection::Failed>;
ScreenshotAnswer judgeScreenshot(uint response, const QVariantMap& results, bool interactive);

// Whether a file whose status last changed at `changed` can have been written after a request
// sent at `sent` (both since the epoch, on the wall clock). The kernel stamps a file with the
// time of its last clock tick, up to 10 ms behind the clock the request was timed with, and
// some file systems keep whole seconds only (two for FAT): a stamp without a fraction of a
// second is given coarseSlack, any other fineSlack.
inline constexpr std::chrono::milliseconds fineSlack{20};
inline constexpr std::chrono::milliseconds coarseSlack{2000};
bool changedAfter(std::chrono::nanoseconds changed, std::chrono::nanoseconds sent);

// Why a screenshot request is given up when the portal has not answered within the time-out
// ("… in 2 minutes", "… in 5 seconds").
QString noAnswerReason(std::chrono::milliseconds timeout);

} // namespace PortalRules

} // namespace razu
