#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace razu {

// The HTTP sessions that talk to the service: no cache, no cookies, and redirects never
// followed, so the bearer token only ever reaches the configured origin.
std::unique_ptr<QNetworkAccessManager> makeServiceSession();

// The base URL with a relative path appended as path components.
QUrl serviceUrl(const QUrl& base, const QString& path);

// A request to base + path with the given timeout and, for a non-empty token, the bearer
// token. Header values are stripped of line breaks.
QNetworkRequest serviceRequest(const QUrl& base, const QString& path, double timeoutSeconds,
                               const std::optional<QString>& token);

// Sets a header with line breaks turned into spaces.
void setSafeHeader(QNetworkRequest& request, const QByteArray& name, const QString& value);

// Sends a request whose body must reach the service at most once: a call that the service
// cannot recognise as a repeat (it carries no client reference). QNetworkAccessManager
// sends a request again on a new connection when the connection closes before any answer,
// and would take the answer to the copy as the answer to the call; here such a connection
// ends the call with an error instead. Main thread, like the session.
QNetworkReply* sendOnce(QNetworkAccessManager& session, const QNetworkRequest& request,
                        const QByteArray& method, const QByteArray& body);

// What came back from one request.
struct ServiceReply {
    std::optional<QString> transportError; // no answer: why
    std::optional<int> status;             // the HTTP status when there was an answer
    QByteArray body;
    bool hasBody = false;
};

// Calls done once, on the session's thread, when the reply has finished.
void onFinished(QNetworkReply* reply, std::function<void(const ServiceReply&)> done);

} // namespace razu
