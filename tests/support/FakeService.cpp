#include "support/FakeService.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace razu::test {

// ---------------------------------------------------------------------------------------
// Header helpers

QByteArray headerValue(const HeaderList& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QList<QByteArray> headerValues(const HeaderList& headers, const QByteArray& name) {
    QList<QByteArray> values;
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) values.append(value);
    return values;
}

std::optional<QByteArray> headerParameter(const QByteArray& value, const QByteArray& name) {
    const qsizetype n = value.size();
    qsizetype i = value.indexOf(';');
    if (i < 0) return std::nullopt;
    ++i;
    auto skipSpace = [&] {
        while (i < n && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    while (i < n) {
        skipSpace();
        const qsizetype keyStart = i;
        while (i < n && value[i] != '=' && value[i] != ';')
            ++i;
        const QByteArray key = value.mid(keyStart, i - keyStart).trimmed();
        QByteArray parameter;
        if (i < n && value[i] == '=') {
            ++i;
            skipSpace();
            if (i < n && value[i] == '"') {
                for (++i; i < n && value[i] != '"'; ++i) {
                    if (value[i] == '\\' && i + 1 < n) ++i;
                    parameter.append(value[i]);
                }
                if (i < n) ++i; // closing quote
                while (i < n && value[i] != ';')
                    ++i;
            } else {
                const qsizetype start = i;
                while (i < n && value[i] != ';')
                    ++i;
                parameter = value.mid(start, i - start).trimmed();
            }
        }
        if (i < n && value[i] == ';') ++i;
        if (!key.isEmpty() && key.compare(name, Qt::CaseInsensitive) == 0) return parameter;
    }
    return std::nullopt;
}

QJsonObject RecordedRequest::json() const {
    return QJsonDocument::fromJson(body).object();
}

// ---------------------------------------------------------------------------------------
// Multipart

QByteArray MultipartPart::name() const {
    return headerParameter(header("Content-Disposition"), "name").value_or(QByteArray());
}

std::optional<QByteArray> MultipartPart::filename() const {
    return headerParameter(header("Content-Disposition"), "filename");
}

namespace {

HeaderList parseFieldLines(const QByteArray& block) {
    HeaderList headers;
    for (QByteArray line : block.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.isEmpty()) {
            // An obsolete folded line continues the previous field.
            headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

} // namespace

std::optional<QList<MultipartPart>> splitMultipart(const QByteArray& body,
                                                   const QByteArray& boundary) {
    if (boundary.isEmpty()) return std::nullopt;
    const QByteArray dashBoundary = "--" + boundary;
    const QByteArray delimiter = "\r\n" + dashBoundary;

    qsizetype at;
    if (body.startsWith(dashBoundary)) {
        at = dashBoundary.size();
    } else {
        const qsizetype found = body.indexOf(delimiter); // after a preamble
        if (found < 0) return std::nullopt;
        at = found + delimiter.size();
    }

    QList<MultipartPart> parts;
    for (;;) {
        if (body.mid(at, 2) == "--") return parts; // the closing delimiter
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
            ++at;
        if (body.mid(at, 2) != "\r\n") return std::nullopt;
        at += 2;

        const qsizetype next = body.indexOf(delimiter, at);
        if (next < 0) return std::nullopt;
        const QByteArray whole = body.mid(at, next - at);
        at = next + delimiter.size();

        MultipartPart part;
        if (whole.startsWith("\r\n")) {
            part.body = whole.mid(2); // a part with no header fields
        } else {
            const qsizetype blank = whole.indexOf("\r\n\r\n");
            if (blank < 0) return std::nullopt;
            part.headers = parseFieldLines(whole.left(blank));
            part.body = whole.mid(blank + 4);
        }
        parts.append(part);
    }
}

std::optional<QList<MultipartPart>> splitMultipart(const RecordedRequest& request) {
    const auto boundary = headerParameter(request.header("Content-Type"), "boundary");
    if (!boundary) return std::nullopt;
    return splitMultipart(request.body, *boundary);
}

QMap<QByteArray, MultipartPart> multipartByName(const RecordedRequest& request) {
    QMap<QByteArray, MultipartPart> byName;
    if (const auto parts = splitMultipart(request))
        for (const MultipartPart& part : *parts)
            byName.insert(part.name(), part);
    return byName;
}

// ---------------------------------------------------------------------------------------
// Replies

FakeReply FakeReply::status(int statusCode) {
    FakeReply reply;
    reply.statusCode = statusCode;
    return reply;
}

FakeReply FakeReply::json(int statusCode, const QJsonValue& value) {
    QByteArray encoded;
    if (value.isObject()) {
        encoded = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        encoded = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // A document holds only objects and arrays; a lone value is written as the one
        // element of an array without its brackets.
        encoded = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        encoded = encoded.mid(1, encoded.size() - 2);
    }
    return text(statusCode, encoded, "application/json");
}

FakeReply FakeReply::text(int statusCode, QByteArray body, QByteArray contentType) {
    FakeReply reply = status(statusCode);
    reply.body = std::move(body);
    if (!contentType.isEmpty()) reply.headers.append({"Content-Type", std::move(contentType)});
    return reply;
}

FakeReply FakeReply::redirect(const QUrl& location, int statusCode) {
    return status(statusCode).withHeader("Location", location.toEncoded());
}

FakeReply FakeReply::dropConnection() {
    FakeReply reply;
    reply.drop = true;
    return reply;
}

FakeReply FakeReply::withHeader(const QByteArray& name, const QByteArray& value) const {
    FakeReply reply = *this;
    reply.headers.append({name, value});
    return reply;
}

FakeReply FakeReply::withDelay(std::chrono::milliseconds wait) const {
    FakeReply reply = *this;
    reply.delay = wait;
    return reply;
}

// ---------------------------------------------------------------------------------------
// The service
//
// cpp-httplib parses requests and writes replies, but the sockets are ours: the server's
// per-connection loop is replaced so that every byte the parser reads goes through a
// stream that keeps a copy. That gives the exact request (field order and spelling, raw
// body) that the library's own Request loses, and lets a reply close its connection.

namespace {

constexpr size_t kWorkerThreads = 16;

class Connection;
thread_local Connection* currentConnection = nullptr;

int pollOne(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

void addressOf(int (*query)(int, sockaddr*, socklen_t*), int fd, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (query(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// One accepted socket, read through a buffer; every byte handed to the parser since the
// current request began is kept.
class Connection final : public httplib::Stream {
public:
    Connection(int fd, int readTimeoutMs, int writeTimeoutMs)
        : fd_(fd)
        , readTimeoutMs_(readTimeoutMs)
        , writeTimeoutMs_(writeTimeoutMs) {}

    void beginRequest() { captured_.clear(); }
    const QByteArray& captured() const { return captured_; }

    // Waits for the next request's first byte (or the peer closing).
    bool waitReadable(int timeoutMs) const {
        return start_ < end_ || pollOne(fd_, POLLIN, timeoutMs) > 0;
    }

    // Ends the connection without another byte; the parser's writes fail from here on.
    void drop() {
        dropped_ = true;
        shutdownSocket();
    }
    bool dropped() const { return dropped_; }
    void shutdownSocket() { ::shutdown(fd_, SHUT_RDWR); }

    bool is_readable() const override { return waitReadable(readTimeoutMs_); }
    bool is_writable() const override {
        return !dropped_ && pollOne(fd_, POLLOUT, writeTimeoutMs_) > 0;
    }

    ssize_t read(char* data, size_t size) override {
        if (start_ == end_) {
            if (pollOne(fd_, POLLIN, readTimeoutMs_) <= 0) return -1;
            ssize_t got;
            do {
                got = ::recv(fd_, buffer_, sizeof buffer_, 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) return got;
            start_ = 0;
            end_ = size_t(got);
        }
        const size_t n = std::min(size, end_ - start_);
        std::memcpy(data, buffer_ + start_, n);
        captured_.append(data, qsizetype(n));
        start_ += n;
        return ssize_t(n);
    }

    // Writes everything or fails: the library writes a reply's head with a single call.
    ssize_t write(const char* data, size_t size) override {
        if (dropped_) return -1;
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(fd_, data + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            sent += size_t(n);
        }
        return ssize_t(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(::getpeername, fd_, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(::getsockname, fd_, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    const int fd_;
    const int readTimeoutMs_;
    const int writeTimeoutMs_;
    char buffer_[16384];
    size_t start_ = 0, end_ = 0;
    QByteArray captured_;
    std::atomic<bool> dropped_{false};
};

RecordedRequest recordFrom(const QByteArray& raw, const std::string& body) {
    RecordedRequest request;
    request.raw = raw;
    request.body = QByteArray::fromStdString(body);

    qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0) headEnd = raw.size();
    const QByteArray head = raw.left(headEnd);
    const qsizetype lineEnd = head.indexOf('\n');
    QByteArray requestLine = lineEnd < 0 ? head : head.left(lineEnd);
    if (requestLine.endsWith('\r')) requestLine.chop(1);

    const QList<QByteArray> words = requestLine.split(' ');
    request.method = words.value(0);
    request.target = words.value(1);
    request.version = words.value(2);
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    if (lineEnd >= 0) request.headers = parseFieldLines(head.mid(lineEnd + 1));
    return request;
}

} // namespace

struct FakeService::Private {
    // httplib calls the private virtual process_and_close_socket for each accepted socket;
    // overriding it puts our stream under the library's request parser.
    class Server final : public httplib::Server {
    public:
        explicit Server(Private& owner)
            : owner_(owner) {}

    private:
        bool process_and_close_socket(socket_t sock) override {
            // A reply's head and body leave in two writes: without this the body of every
            // reply after the first on a connection waits for the client's delayed
            // acknowledgement, as no real service lets it.
            const int noDelay = 1;
            ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            Connection connection(sock, int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                                  int(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
            bool ok = false;
            if (owner_.track(&connection)) {
                currentConnection = &connection;
                for (size_t left = keep_alive_max_count_; left > 0; --left) {
                    if (svr_sock_ == INVALID_SOCKET ||
                        !connection.waitReadable(int(keep_alive_timeout_sec_ * 1000)))
                        break;
                    connection.beginRequest();
                    bool closed = false;
                    ok = process_request(connection, left == 1, closed, nullptr);
                    if (!ok || closed || connection.dropped()) break;
                }
                currentConnection = nullptr;
                owner_.untrack(&connection);
            }
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return ok;
        }

        Private& owner_;
    };

    Private()
        : server(*this) {}

    bool track(Connection* connection) {
        std::lock_guard lock(mutex);
        if (stopping) return false;
        connections.insert(connection);
        return true;
    }
    void untrack(Connection* connection) {
        std::lock_guard lock(mutex);
        connections.erase(connection);
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        Connection* connection = currentConnection;
        RecordedRequest record =
            recordFrom(connection ? connection->captured() : QByteArray(), request.body);
        if (!connection) { // not reached: every request comes through our loop
            response.status = 500;
            return;
        }

        FakeReply answer;
        {
            std::unique_lock lock(mutex);
            const auto key = std::make_pair(record.method, record.path);
            recorded.append(record);
            auto script = scripts.find(key);
            if (script == scripts.end() || script->second.isEmpty())
                answer = fallback;
            else if (script->second.size() > 1)
                answer = script->second.takeFirst();
            else
                answer = script->second.first();

            if (answer.delay.count() > 0 &&
                wake.wait_for(lock, answer.delay, [this] { return stopping; })) {
                connection->drop();
                return;
            }
        }
        if (answer.drop) {
            connection->drop();
            return;
        }

        response.status = answer.statusCode;
        std::string contentType;
        for (const auto& [name, value] : answer.headers) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                contentType = value.toStdString();
            else
                response.headers.emplace(name.toStdString(), value.toStdString());
        }
        if (!contentType.empty())
            response.set_content(answer.body.toStdString(), contentType);
        else
            response.body = answer.body.toStdString();
    }

    // Keeps the library from acting on the request's content fields: it would parse a
    // multipart body into pieces (and refuse one it cannot parse), inflate a compressed
    // body, cap a form body, compress the reply or cut it to a range. The recording comes
    // from the captured bytes, so nothing is lost by hiding these fields from it. The
    // library owns the request and reads the body only after this hook, so changing it
    // here is safe.
    static httplib::Server::HandlerResponse neutralize(const httplib::Request& request,
                                                       httplib::Response&) {
        auto& owned = const_cast<httplib::Request&>(request);
        for (const char* field : {"Content-Type", "Content-Encoding", "Accept-Encoding", "Range"})
            owned.headers.erase(field);
        owned.ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    }

    Server server;
    std::thread listener;
    std::atomic<bool> listenerReturned{false};
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::set<Connection*> connections;
    QList<RecordedRequest> recorded;
    std::map<std::pair<QByteArray, QByteArray>, QList<FakeReply>> scripts;
    FakeReply fallback = defaultFallback();

    static FakeReply defaultFallback() {
        return FakeReply::text(404, "no reply scripted for this route\n");
    }
};

FakeService::FakeService()
    : d(std::make_unique<Private>()) {
    auto& server = d->server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_pre_routing_handler(&Private::neutralize);
    // Any path, including ones whose decoded form holds a line break.
    const std::string anyPath = R"([\s\S]*)";
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        d->handle(request, response);
    };
    server.Get(anyPath, handler);
    server.Post(anyPath, handler);
    server.Put(anyPath, handler);
    server.Patch(anyPath, handler);
    server.Delete(anyPath, handler);
    server.Options(anyPath, handler);

    d->port = server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0) qFatal("FakeService: cannot listen on 127.0.0.1");
    d->listener = std::thread([this] {
        d->server.listen_after_bind();
        d->listenerReturned = true;
    });
    // stop() only reaches a server that is already running.
    while (!server.is_running() && !d->listenerReturned)
        std::this_thread::yield();
    if (!server.is_running() && d->listenerReturned)
        qFatal("FakeService: the server did not start");
}

FakeService::~FakeService() {
    stop();
}

quint16 FakeService::port() const {
    return quint16(d->port);
}

QString FakeService::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

QUrl FakeService::baseUrl() const {
    return QUrl(origin() + QLatin1Char('/'));
}

QUrl FakeService::url(const QString& pathAndQuery) const {
    return QUrl(origin() +
                (pathAndQuery.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                pathAndQuery);
}

void FakeService::reply(const QByteArray& method, const QByteArray& path, const FakeReply& answer) {
    std::lock_guard lock(d->mutex);
    d->scripts[{method, path}].append(answer);
}

void FakeService::setFallback(const FakeReply& answer) {
    std::lock_guard lock(d->mutex);
    d->fallback = answer;
}

QList<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(d->mutex);
    return d->recorded;
}

QList<RecordedRequest> FakeService::requests(const QByteArray& method,
                                             const QByteArray& path) const {
    QList<RecordedRequest> matching;
    std::lock_guard lock(d->mutex);
    for (const auto& request : d->recorded)
        if (request.method == method && request.path == path) matching.append(request);
    return matching;
}

int FakeService::requestCount() const {
    std::lock_guard lock(d->mutex);
    return int(d->recorded.size());
}

RecordedRequest FakeService::lastRequest() const {
    std::lock_guard lock(d->mutex);
    return d->recorded.isEmpty() ? RecordedRequest() : d->recorded.last();
}

bool FakeService::waitForRequests(int count, int timeoutMs) const {
    return QTest::qWaitFor([&] { return requestCount() >= count; }, timeoutMs);
}

void FakeService::clear() {
    std::lock_guard lock(d->mutex);
    d->recorded.clear();
}

void FakeService::reset() {
    std::lock_guard lock(d->mutex);
    d->recorded.clear();
    d->scripts.clear();
    d->fallback = Private::defaultFallback();
}

void FakeService::stop() {
    {
        std::lock_guard lock(d->mutex);
        if (d->stopping) return;
        d->stopping = true;
        // Wakes connections waiting for a request or reading one; their writes then fail.
        for (Connection* connection : d->connections)
            connection->shutdownSocket();
    }
    d->wake.notify_all();
    d->server.stop();
    if (d->listener.joinable()) d->listener.join();
}

} // namespace razu::test
