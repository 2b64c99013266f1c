#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>

namespace razu::HubDispatch {

// The page a board action opens: a text with a scheme of its own as it is, else the text
// resolved against the service's base URL (a "//host/path" text takes the base's scheme),
// else the text appended to the base URL as one path segment. Only http and https pages
// are opened: anything else gives nothing.
std::optional<QUrl> boardURL(const QString& path, const QUrl& baseURL);

// Today's Rewind page: the diary status's address resolved against the base URL, or
// "today" under the base URL when there is no status or its address does not resolve.
QUrl rewindPageURL(const std::optional<QString>& diaryURL, const QUrl& baseURL);

// "today" under the base URL.
QUrl todayURL(const QUrl& baseURL);

// The end of "pause until tomorrow": 06:00 of the next calendar day in the zone. When the
// clocks skip 06:00 that day, the first instant after the skip; when 06:00 happens twice,
// the first of the two.
QDateTime pauseUntilTomorrow(const QDateTime& now, const QTimeZone& zone);

// "5 minutes", "15 minutes" below an hour, "hour" from 60 minutes on.
QString forgetLabel(qint64 minutes);
// "Forgot the last 5 minutes · 3 frames".
QString forgotText(qint64 minutes, qint64 frames);
// "Could not forget everything: " and the described error.
QString forgetFailedText(const QString& described);

// Whether the local Rewind settings agree with what the service's diary status says: the
// same settings version (when the service names one), the same capture switch, and an
// organization verdict that matches the service's permission.
bool rewindSettingsInStep(std::optional<qint64> serviceVersion, bool serviceEnabled,
                          bool serviceAllowed, qint64 localVersion, bool localEnabled,
                          bool orgForbidden);

// At most one refetch of out-of-step settings a minute: true when more than 60 s passed
// since the last one.
bool rewindResyncDue(const QDateTime& lastSync, const QDateTime& now);

} // namespace razu::HubDispatch
