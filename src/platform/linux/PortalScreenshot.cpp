#include "platform/linux/PortalScreenshot.h"

#include "core/shell/PortalRules.h"
#include "platform/linux/PortalRequest.h"

#include <QBuffer>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace razu::platform {

namespace {

const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
// How long the check for the portal waits: its first call may start the portal.
constexpr int versionTimeoutMs = 5000;

const QString missingReason =
    QStringLiteral("Screen snaps on this Wayland desktop need its screenshot portal "
                   "(xdg-desktop-portal and a back end for this desktop)");
const QString noBus = QStringLiteral(" — there is no session bus");

QDBusMessage versionQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        PortalRules::service, PortalRules::objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({screenshotInterface, QStringLiteral("version")});
    return get;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PortalScreenshot::PortalScreenshot(std::optional<QDBusConnection> bus,
                                   std::chrono::milliseconds timeout)
    : bus_(std::move(bus))
    , timeout_(timeout) {}

QDBusConnection PortalScreenshot::bus() const {
    return bus_ ? *bus_ : QDBusConnection::sessionBus();
}

std::optional<QString> PortalScreenshot::unavailableReason() {
    const QDBusConnection connection = bus();
    if (!connection.isConnected()) return missingReason + noBus;
    const QDBusMessage reply = connection.call(versionQuestion(), QDBus::Block, versionTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return missingReason;
    return std::nullopt;
}

void PortalScreenshot::watch(std::function<void(const std::optional<QString>& reason)> changed) {
    watching_ = std::make_unique<QObject>();
    QObject* owner = watching_.get();
    const QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        QTimer::singleShot(0, owner, [changed] { changed(missingReason + noBus); });
        return;
    }
    // Only the latest question counts: answers may cross when the portal comes and goes.
    auto asked = std::make_shared<quint64>(0);
    const auto ask = [connection, changed, owner, asked] {
        const quint64 question = ++*asked;
        auto* pending = new QDBusPendingCallWatcher(
            connection.asyncCall(versionQuestion(), versionTimeoutMs), owner);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, owner,
                         [changed, asked, question](QDBusPendingCallWatcher* call) {
                             call->deleteLater();
                             if (question != *asked) return;
                             changed(call->isError() ? std::optional(missingReason) : std::nullopt);
                         });
    };
    auto* services = new QDBusServiceWatcher(PortalRules::service, connection,
                                             QDBusServiceWatcher::WatchForOwnerChange, owner);
    QObject::connect(services, &QDBusServiceWatcher::serviceOwnerChanged, owner, ask);
    ask();
}

AreaSelection::Outcome PortalScreenshot::take(bool interactive, const std::atomic<bool>& abandon) {
    const QVariantMap options{{QStringLiteral("interactive"), interactive},
                              {QStringLiteral("modal"), true}};
    // Taken before the call goes out: the picture the answer names is written after this.
    const std::chrono::nanoseconds sent = std::chrono::system_clock::now().time_since_epoch();
    const auto waited =
        PortalRequest::wait(bus(), screenshotInterface, QStringLiteral("Screenshot"), {QString()},
                            options, abandon, timeout_);
    if (const auto* unanswered = std::get_if<PortalRequest::Unanswered>(&waited)) {
        if (*unanswered == PortalRequest::Unanswered::abandoned) return AreaSelection::Cancelled{};
        return AreaSelection::Failed{PortalRules::noAnswerReason(timeout_)};
    }
    const auto& [response, results] = std::get<PortalRequest::Answer>(waited);
    if (response == 2 && results.contains(QStringLiteral("error")))
        return AreaSelection::Failed{
            QStringLiteral("the desktop's screenshot portal did not answer: ") +
            results.value(QStringLiteral("error")).toString()};
    const PortalRules::ScreenshotAnswer judged =
        PortalRules::judgeScreenshot(response, results, interactive);
    if (const auto* cancelled = std::get_if<AreaSelection::Cancelled>(&judged)) return *cancelled;
    if (const auto* failed = std::get_if<AreaSelection::Failed>(&judged)) return *failed;
    const std::variant<QByteArray, QString> shot = takeShot(std::get<QString>(judged), sent);
    if (const auto* reason = std::get_if<QString>(&shot)) return AreaSelection::Failed{*reason};
    // Taken after the user left: nothing goes out.
    if (abandon) return AreaSelection::Cancelled{};
    return std::get<QByteArray>(shot);
}

std::variant<QByteArray, QString> PortalScreenshot::takeShot(const QString& path,
                                                             std::chrono::nanoseconds sent) {
    const QString prefix = QStringLiteral("the desktop's screenshot ");
    const QByteArray native = QFile::encodeName(path);
    // Never through a link, never blocking on a pipe someone put there.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return prefix + QStringLiteral("could not be opened: ") + errnoText(errno);
    struct stat opened {};
    QByteArray bytes;
    QString refusal;
    if (::fstat(fd, &opened) != 0)
        refusal = QStringLiteral("could not be read: ") + errnoText(errno);
    else if (!S_ISREG(opened.st_mode))
        refusal = QStringLiteral("is not a regular file");
    else if (opened.st_uid != ::getuid())
        // Another user's file at a fixed, shared path is not this user's screen.
        refusal = QStringLiteral("belongs to another user");
    else if (opened.st_size > maxBytes)
        refusal = QStringLiteral("is too large");
    else {
        bytes.reserve(qsizetype(opened.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                refusal = QStringLiteral("could not be read: ") + errnoText(errno);
                break;
            }
            if (n == 0) break;
            if (bytes.size() + n > maxBytes) {
                refusal = QStringLiteral("is too large");
                break;
            }
            bytes.append(buffer, n);
        }
    }
    ::close(fd);
    if (!refusal.isEmpty()) return prefix + refusal;

    // Only the picture this request produced is removed: the answer may name any file of
    // this user's (a portal's fault, or another program answering in its name), and that
    // file stays as it is.
    const QString leftAlone = QStringLiteral(" (") + path + QStringLiteral(" was left in place)");
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) return prefix + QStringLiteral("is not a picture") + leftAlone;
    const std::chrono::nanoseconds changed = std::chrono::seconds(opened.st_ctim.tv_sec) +
                                             std::chrono::nanoseconds(opened.st_ctim.tv_nsec);
    if (!PortalRules::changedAfter(changed, sent))
        return prefix + QStringLiteral("is older than the request") + leftAlone;

    // Removed only while the path still names the file that was read, unchanged since: one
    // of this user's own, so nothing else can have been put in its place meanwhile but by
    // this user.
    struct stat now {};
    if (::lstat(native.constData(), &now) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino && now.st_ctim.tv_sec == opened.st_ctim.tv_sec &&
        now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec)
        ::unlink(native.constData());

    if (bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return bytes;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return prefix + QStringLiteral("could not be converted to PNG");
    return png;
}

} // namespace razu::platform
