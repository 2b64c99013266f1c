#include "app/hub/HubNetwork.h"

#include "app/service/ServiceSession.h"
#include "core/base/MainQueue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace razu {
namespace {

std::optional<int> statusOf(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return std::nullopt;
    return status.toInt();
}

// What a stream's reply holds that this thread has not read yet, at most.
constexpr qint64 streamReadBuffer = 256 * 1024;

// A long-lived reply read as it arrives. Dropping it aborts the reply without another
// event, also from inside one of its own events.
class NetworkStream final : public HubTransport::Stream {
public:
    NetworkStream(QNetworkReply* reply, HubTransport::StreamEvents events)
        : reply_(reply)
        , events_(std::move(events))
        , context_(std::make_unique<QObject>()) {
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, context_.get(),
                         [this] { reportStatus(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, context_.get(), [this] {
            if (!reportStatus()) return;
            const QByteArray chunk = reply_->readAll();
            if (chunk.isEmpty()) return;
            // A copy: the handler may drop this stream, and the handler with it.
            const auto onData = events_.onData;
            if (onData) onData(chunk);
        });
        QObject::connect(reply_, &QNetworkReply::finished, context_.get(), [this] { finished(); });
    }

    ~NetworkStream() override {
        context_.reset();
        // Deleting a running reply aborts it; aborting here, possibly inside one of the
        // reply's own signals, would have it report a second error.
        reply_->deleteLater();
    }

private:
    // False once the stream has been dropped by the status handler or has no status yet.
    bool reportStatus() {
        if (statusReported_) return true;
        const std::optional<int> status = statusOf(reply_);
        if (!status) return false;
        statusReported_ = true;
        const auto onStatus = events_.onStatus;
        const std::weak_ptr<bool> alive = alive_;
        if (onStatus) onStatus(*status);
        return !alive.expired();
    }

    void finished() {
        const bool failed = reply_->error() != QNetworkReply::NoError;
        const bool hadStatus = statusReported_ || statusOf(reply_).has_value();
        if (hadStatus) {
            if (!reportStatus()) return;
            // A reply that Qt aborted (its transfer time-out) is closed: nothing to read.
            const QByteArray rest = reply_->isOpen() ? reply_->readAll() : QByteArray();
            const std::weak_ptr<bool> alive = alive_;
            if (!rest.isEmpty() && events_.onData) {
                const auto onData = events_.onData;
                onData(rest);
                if (alive.expired()) return;
            }
        }
        const auto onEnd = events_.onEnd;
        if (onEnd) onEnd(failed || !hadStatus);
    }

    QNetworkReply* reply_;
    HubTransport::StreamEvents events_;
    std::unique_ptr<QObject> context_;
    bool statusReported_ = false;
    // Expires with the stream, so an event can tell that its handler dropped it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

HubNetwork::HubNetwork()
    : session_(makeServiceSession())
    , context_(std::make_unique<QObject>()) {}

HubNetwork::~HubNetwork() {
    context_.reset();
    session_.reset();
}

QNetworkRequest HubNetwork::build(const HubRequest& request) {
    QNetworkRequest r(request.url);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setTransferTimeout(static_cast<int>(std::lround(request.timeoutSeconds * 1000)));
    if (request.bearer && !request.bearer->isEmpty())
        setSafeHeader(r, "Authorization", QStringLiteral("Bearer ") + *request.bearer);
    if (!request.contentType.isEmpty())
        setSafeHeader(r, "Content-Type", QString::fromLatin1(request.contentType));
    return r;
}

void HubNetwork::send(const HubRequest& request, std::function<void(const HubResponse&)> done) {
    RAZU_ASSERT_MAIN_THREAD();
    const QNetworkRequest r = build(request);
    // A call the service cannot recognise as a repeat goes out once at most.
    QNetworkReply* reply = request.method == "GET"
                               ? session_->get(r)
                               : sendOnce(*session_, r, request.method, request.body);
    auto overCap = std::make_shared<bool>(false);
    if (request.maxBodyBytes > 0) {
        const qint64 cap = request.maxBodyBytes;
        const auto check = [reply, cap, overCap](qint64 received) {
            if (received <= cap || *overCap) return;
            *overCap = true;
            reply->abort();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, context_.get(), [reply, check] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) check(length.toLongLong());
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, context_.get(),
                         [check](qint64 received, qint64) { check(received); });
    }
    QObject::connect(reply, &QNetworkReply::finished, context_.get(),
                     [reply, overCap, done = std::move(done)] {
                         HubResponse response;
                         const std::optional<int> status = statusOf(reply);
                         if (status && !*overCap) {
                             response.status = status;
                             if (reply->isOpen()) response.body = reply->readAll();
                         }
                         reply->deleteLater();
                         done(response);
                     });
}

std::unique_ptr<HubTransport::Stream> HubNetwork::open(const HubRequest& request,
                                                       StreamEvents events) {
    RAZU_ASSERT_MAIN_THREAD();
    QNetworkReply* reply = session_->get(build(request));
    // Qt otherwise reads the connection into the reply for as long as the service sends,
    // however far behind this thread is: on a busy or loaded machine a long line would be
    // held whole before the line cap ever saw it. Bounded, the connection waits for us.
    reply->setReadBufferSize(streamReadBuffer);
    return std::make_unique<NetworkStream>(reply, std::move(events));
}

} // namespace razu
