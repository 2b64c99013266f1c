#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace razu::test {

// Header fields in the order and spelling they were written; look-ups ignore case.
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The first value of a header field (empty when absent) and all of its values.
QByteArray headerValue(const HeaderList& headers, const QByteArray& name);
QList<QByteArray> headerValues(const HeaderList& headers, const QByteArray& name);

// A parameter of a structured header value, such as the boundary of a Content-Type or the
// filename of a Content-Disposition; quoted strings are unquoted. Nothing when absent.
std::optional<QByteArray> headerParameter(const QByteArray& value, const QByteArray& name);

// One request as the fake service read it off the socket.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // the request target as sent: path and query, still percent-encoded
    QByteArray path;    // the target before '?'
    QByteArray query;   // the target after '?'; empty when there is none
    QByteArray version; // "HTTP/1.1"
    HeaderList headers; // every field line, in order, names in the client's spelling
    QByteArray body;    // the content: chunked framing removed, nothing else decoded
    QByteArray raw;     // every byte read for this request: request line, fields, framed body

    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
    bool hasHeader(const QByteArray& name) const { return !headerValues(headers, name).isEmpty(); }
    // The body read as a JSON object; an empty object when it is not one.
    QJsonObject json() const;
};

// One part of a multipart body, with its header fields and its exact bytes.
struct MultipartPart {
    HeaderList headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
    // The name and filename parameters of Content-Disposition.
    QByteArray name() const;
    std::optional<QByteArray> filename() const;
    QByteArray contentType() const { return header("Content-Type"); }
};

// Splits a multipart body along its boundary. Nothing when the body does not follow the
// multipart framing (no opening delimiter, a part without its header block, no closing
// delimiter), so a test can tell a malformed upload from an empty one.
std::optional<QList<MultipartPart>> splitMultipart(const QByteArray& body,
                                                   const QByteArray& boundary);
// Takes the boundary from the request's Content-Type.
std::optional<QList<MultipartPart>> splitMultipart(const RecordedRequest& request);
// The request's parts by their names (the last of a name wins); empty when not multipart.
QMap<QByteArray, MultipartPart> multipartByName(const RecordedRequest& request);

// What the fake service answers to one request.
struct FakeReply {
    int statusCode = 200;
    HeaderList headers;
    QByteArray body;
    // Waited before anything is sent; other requests are served meanwhile.
    std::chrono::milliseconds delay{0};
    // Close the connection without an answer (after the delay, if any). QNetworkAccessManager
    // sends the request once more when a connection closes before any answer, so a drop
    // followed by another reply in the queue reaches the client as that other reply.
    bool drop = false;

    static FakeReply status(int statusCode);
    static FakeReply json(int statusCode, const QJsonValue& value);
    static FakeReply text(int statusCode, QByteArray body,
                          QByteArray contentType = "text/plain; charset=utf-8");
    // 302, 303, 307 or 308 with a Location field.
    static FakeReply redirect(const QUrl& location, int statusCode = 302);
    static FakeReply dropConnection();

    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
    FakeReply withHeader(const QByteArray& name, const QByteArray& value) const;
    FakeReply withDelay(std::chrono::milliseconds wait) const;
};

// An HTTP/1.1 service on 127.0.0.1, on a port the system picks, running on threads of its
// own inside the test process, so a QNetworkAccessManager on the test's thread can talk
// to it while the test waits with QTRY_ or waitForRequests(). Two instances are two
// origins.
//
// Every request is recorded byte for byte before it is answered. Replies are scripted per
// method and path; a route with nothing scripted gets the fallback (404 unless set).
//
// What the client sees besides the scripted reply: Content-Length, and either Keep-Alive
// or "Connection: close"; a body without a Content-Type goes out as text/plain. Replies
// are never compressed or cut to a Range, whatever the request asks. A request the HTTP
// parser cannot read (a broken request line or field, an unreadable Range) is answered
// 400 or 416 by it and is not recorded.
class FakeService {
public:
    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    quint16 port() const;
    QUrl baseUrl() const;   // "http://127.0.0.1:PORT/"
    QString origin() const; // "http://127.0.0.1:PORT"
    // A URL on this service, e.g. url("/api/v1/me?x=1").
    QUrl url(const QString& pathAndQuery) const;

    // Queues a reply for method and path (the path as the client sends it: percent-encoded,
    // without the query). Requests take the queued replies in order; the last one stays and
    // answers every later request, so one call scripts a route for good.
    void reply(const QByteArray& method, const QByteArray& path, const FakeReply& answer);
    // The answer for routes with nothing scripted.
    void setFallback(const FakeReply& answer);

    // A snapshot of what arrived so far, in order of arrival; safe from any thread.
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QByteArray& method, const QByteArray& path) const;
    int requestCount() const;
    // The latest request; an empty one when nothing arrived.
    RecordedRequest lastRequest() const;
    // Runs the test's event loop until count requests have arrived or the time is up.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    // Forgets the recorded requests; scripted replies stay.
    void clear();
    // Forgets the recorded requests, the scripted replies and the fallback.
    void reset();

    // Stops listening and closes every connection, also those waiting out a delay. Called
    // by the destructor; returns promptly.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace razu::test
