#include "core/shell/HubDispatch.h"

#include "core/base/LocalTime.h"

namespace razu::HubDispatch {
namespace {

bool isWebPage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QUrl appendingSegment(const QUrl& base, const QString& segment) {
    QUrl url = base;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    // Slashes in the text stay path separators; everything else that a URL cannot hold
    // is percent-encoded.
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(segment, "/"));
    url.setPath(QUrl::toPercentEncoding(path, "/") + encoded, QUrl::StrictMode);
    return url;
}

} // namespace

std::optional<QUrl> boardURL(const QString& path, const QUrl& baseURL) {
    QUrl url;
    const QUrl parsed(path, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        url = parsed;
    else if (parsed.isValid() && !path.isEmpty())
        url = baseURL.resolved(parsed);
    else
        url = appendingSegment(baseURL, path);
    if (!isWebPage(url)) return std::nullopt;
    return url;
}

QUrl todayURL(const QUrl& baseURL) {
    return appendingSegment(baseURL, QStringLiteral("today"));
}

QUrl rewindPageURL(const std::optional<QString>& diaryURL, const QUrl& baseURL) {
    if (diaryURL) {
        const QUrl parsed(*diaryURL, QUrl::StrictMode);
        if (parsed.isValid()) {
            const QUrl resolved = baseURL.resolved(parsed);
            if (isWebPage(resolved)) return resolved;
        }
    }
    return todayURL(baseURL);
}

QDateTime pauseUntilTomorrow(const QDateTime& now, const QTimeZone& zone) {
    const QDate tomorrow = now.toTimeZone(zone).date().addDays(1);
    if (!tomorrow.isValid()) return now;
    return firstInstantAt(tomorrow, QTime(6, 0), zone).value_or(tomorrow.startOfDay(zone));
}

QString forgetLabel(qint64 minutes) {
    if (minutes < 60) return QString::number(minutes) + QStringLiteral(" minutes");
    return QStringLiteral("hour");
}

QString forgotText(qint64 minutes, qint64 frames) {
    return QStringLiteral("Forgot the last ") + forgetLabel(minutes) + QStringLiteral(" · ") +
           QString::number(frames) +
           (frames == 1 ? QStringLiteral(" frame") : QStringLiteral(" frames"));
}

QString forgetFailedText(const QString& described) {
    return QStringLiteral("Could not forget everything: ") + described;
}

bool rewindSettingsInStep(std::optional<qint64> serviceVersion, bool serviceEnabled,
                          bool serviceAllowed, qint64 localVersion, bool localEnabled,
                          bool orgForbidden) {
    const bool versionAgrees = !serviceVersion || *serviceVersion == localVersion;
    return versionAgrees && serviceEnabled == localEnabled && orgForbidden != serviceAllowed;
}

bool rewindResyncDue(const QDateTime& lastSync, const QDateTime& now) {
    if (!lastSync.isValid()) return true;
    return lastSync.msecsTo(now) > 60 * 1000;
}

} // namespace razu::HubDispatch
