#include "app/shell/ServicesProvider.h"

#include "core/base/Log.h"
#include "core/base/MainQueue.h"

#include <QBuffer>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>
#include <QImage>
#include <QImageWriter>

#include <unistd.h>

namespace razu {

namespace {

const QString kind = QStringLiteral("service");
const QString notCapturedError = QStringLiteral("org.brisquel.Razu.Error.NotCaptured");

std::optional<uint> busCallerUid(const QDBusConnection& bus, const QString& sender) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon || sender.isEmpty()) return std::nullopt;
    const QDBusReply<uint> reply = daemon->serviceUid(sender);
    if (!reply.isValid()) return std::nullopt;
    return reply.value();
}

// The image re-encoded as PNG; nothing when the bytes are not an image Qt can read.
std::optional<QByteArray> asPNG(const QByteArray& data) {
    if (data.isEmpty()) return std::nullopt;
    const QImage image = QImage::fromData(data);
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return std::nullopt;
    return png;
}

} // namespace

ServicesProvider::ServicesProvider(Handlers handlers, QObject* parent)
    : QObject(parent)
    , handlers_(std::move(handlers)) {
    if (!handlers_.callerUid) handlers_.callerUid = &busCallerUid;
}

ServicesProvider::~ServicesProvider() {
    if (!bus_) return;
    bus_->unregisterObject(objectPath);
    bus_->unregisterService(name_);
}

std::optional<QString> ServicesProvider::registerOn(QDBusConnection bus, const QString& name) {
    RAZU_ASSERT_MAIN_THREAD();
    const auto failed = [&name](const QString& why) {
        const QString reason = QStringLiteral("Services: cannot offer ") + name +
                               QStringLiteral(" on the session bus \u2014 ") + why;
        logLine(reason);
        return reason;
    };
    if (!bus.isConnected()) return failed(QStringLiteral("no session bus"));
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return failed(QStringLiteral("the object path is taken"));
    if (!bus.registerService(name)) {
        const QString why = bus.lastError().isValid() ? bus.lastError().message()
                                                      : QStringLiteral("the name is taken");
        bus.unregisterObject(objectPath);
        return failed(why);
    }
    bus_ = bus;
    name_ = name;
    return std::nullopt;
}

bool ServicesProvider::callerAllowed(std::optional<uint> callerUid, uint ownUid) {
    return callerUid && *callerUid == ownUid;
}

std::optional<QList<QUrl>> ServicesProvider::fileURLs(const QStringList& files) {
    QList<QUrl> urls;
    for (const QString& entry : files) {
        QUrl url;
        if (entry.startsWith(QLatin1Char('/')))
            url = QUrl::fromLocalFile(entry);
        else
            url = QUrl(entry);
        // A host would make the path another machine's.
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) return std::nullopt;
        urls << url;
    }
    return urls;
}

std::optional<QString> ServicesProvider::send(const QList<QUrl>& files, const QStringList& texts,
                                              const QByteArray& png) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!files.isEmpty() || !texts.isEmpty()) {
        if (handlers_.intake && handlers_.intake(files, texts, kind)) return std::nullopt;
        return couldNotCaptureText;
    }
    const std::optional<QByteArray> image = asPNG(png);
    if (!image) return nothingToCaptureText;
    if (handlers_.intakeImage) handlers_.intakeImage(*image, kind);
    return std::nullopt;
}

void ServicesProvider::SendToBrisquel(const QStringList& files, const QStringList& texts,
                                      const QByteArray& png) {
    RAZU_ASSERT_MAIN_THREAD();
    if (calledFromDBus() &&
        !callerAllowed(handlers_.callerUid(connection(), message().service()), ::getuid())) {
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("Brisquel takes material only from its own user"));
        return;
    }
    const std::optional<QList<QUrl>> urls = fileURLs(files);
    if (!urls) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("files must be absolute paths or local file: URLs"));
        return;
    }
    if (const std::optional<QString> error = send(*urls, texts, png))
        sendErrorReply(notCapturedError, *error);
}

} // namespace razu
