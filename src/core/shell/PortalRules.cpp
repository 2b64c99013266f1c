#include "core/shell/PortalRules.h"

#include <QUrl>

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

} // namespace razu::PortalRules
