#pragma once

#include "core/shell/AreaSelection.h"

#include <QString>
#include <QVariantMap>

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

} // namespace PortalRules

} // namespace razu
