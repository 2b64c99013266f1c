#include "core/shell/PortalRules.h"

#include <QUrl>

#include <algorithm>
#include <atomic>

namespace razu::PortalRules {

namespace {

QString senderPart(const QString& uniqueName) {
    QString sender = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return sender;
}

} // namespace

QString requestPath(const QString& uniqueName, const QString& token) {
    return objectPath + QStringLiteral("/request/") + senderPart(uniqueName) + QLatin1Char('/') +
           token;
}

QString sessionPath(const QString& uniqueName, const QString& token) {
    return objectPath + QStringLiteral("/session/") + senderPart(uniqueName) + QLatin1Char('/') +
           token;
}

QString newToken(const QString& prefix) {
    static std::atomic<quint64> counter{0};
    return prefix + QStringLiteral("_") + QString::number(++counter);
}

ScreenshotAnswer judgeScreenshot(uint response, const QVariantMap& results, bool interactive) {
    const QString prefix = QStringLiteral("the desktop's screenshot portal ");
    if (response == 1) return AreaSelection::Cancelled{};
    if (response != 0)
        return AreaSelection::Failed{
            prefix + (interactive ? QStringLiteral("gave no picture (the area tool was left, "
                                                   "or it failed)")
                                  : QStringLiteral("gave no picture"))};
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isValid() || !uri.isLocalFile() || !uri.host().isEmpty() ||
        uri.toLocalFile().isEmpty() || !uri.toLocalFile().startsWith(QLatin1Char('/')))
        return AreaSelection::Failed{prefix + QStringLiteral("named no local file")};
    return uri.toLocalFile();
}

bool changedAfter(std::chrono::nanoseconds changed, std::chrono::nanoseconds sent) {
    const bool wholeSeconds = changed % std::chrono::seconds(1) == std::chrono::nanoseconds(0);
    return changed >= sent - (wholeSeconds ? std::chrono::nanoseconds(coarseSlack)
                                           : std::chrono::nanoseconds(fineSlack));
}

QString noAnswerReason(std::chrono::milliseconds timeout) {
    const qint64 ms = timeout.count();
    QString span;
    if (ms >= 60000 && ms % 60000 == 0)
        span = ms == 60000 ? QStringLiteral("a minute")
                           : QString::number(ms / 60000) + QStringLiteral(" minutes");
    else {
        const qint64 seconds = std::max<qint64>(1, (ms + 999) / 1000);
        span = seconds == 1 ? QStringLiteral("a second")
                            : QString::number(seconds) + QStringLiteral(" seconds");
    }
    return QStringLiteral("the desktop's screenshot portal gave no answer in ") + span;
}

} // namespace razu::PortalRules
