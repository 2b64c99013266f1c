#include "platform/linux/speech/SpeechHelperProtocol.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace razu::platform::speech {

namespace {

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> parseObject(const QByteArray& payload) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// Milliseconds left before the deadline for poll(): -1 without one, 0 once passed.
int pollTimeout(const Deadline& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

IoStatus waitFor(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int timeout = pollTimeout(deadline);
        const int n = ::poll(&p, 1, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoStatus::failed;
        }
        if (n > 0) return IoStatus::ok; // readiness, hang-up or error: the call tells which
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return IoStatus::timedOut;
    }
}

IoStatus writeAll(int fd, const char* data, std::size_t size, const Deadline& deadline) {
    while (size > 0) {
        if (const auto status = waitFor(fd, POLLOUT, deadline); status != IoStatus::ok)
            return status;
        // send() on a socket so that a closed peer is EPIPE, not SIGPIPE; a pipe falls back
        // to write().
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno == EPIPE || errno == ECONNRESET ? IoStatus::closed : IoStatus::failed;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return IoStatus::ok;
}

IoStatus readAll(int fd, char* data, std::size_t size, const Deadline& deadline) {
    while (size > 0) {
        if (const auto status = waitFor(fd, POLLIN, deadline); status != IoStatus::ok)
            return status;
        const ssize_t n = ::read(fd, data, size);
        if (n == 0) return IoStatus::closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno == ECONNRESET ? IoStatus::closed : IoStatus::failed;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return IoStatus::ok;
}

bool endsSentence(const QString& token) {
    const QString t = token.trimmed();
    if (t.isEmpty()) return false;
    const QChar last = t.back();
    return last == u'.' || last == u'!' || last == u'?' || last == QChar(0x2026);
}

} // namespace

QByteArray encodeRequest(const DecodeRequest& request) {
    QJsonObject header;
    if (request.language) header.insert(QStringLiteral("language"), *request.language);
    header.insert(QStringLiteral("unchecked"), request.unchecked);
    const QByteArray json = compact(header);
    QByteArray out;
    out.reserve(4 + json.size() + static_cast<qsizetype>(request.samples.size() * 4));
    char length[4];
    qToLittleEndian<quint32>(static_cast<quint32>(json.size()), length);
    out.append(length, 4);
    out.append(json);
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(request.samples.size() * 4));
    qToLittleEndian<float>(request.samples.data(), static_cast<qsizetype>(request.samples.size()),
                           out.data() + start);
    return out;
}

std::optional<DecodeRequest> decodeRequest(const QByteArray& payload) {
    if (payload.size() < 4) return std::nullopt;
    const quint32 jsonSize = qFromLittleEndian<quint32>(payload.constData());
    if (jsonSize > static_cast<quint32>(payload.size() - 4)) return std::nullopt;
    const qsizetype rest = payload.size() - 4 - static_cast<qsizetype>(jsonSize);
    if (rest % 4 != 0) return std::nullopt;
    const auto header = parseObject(payload.mid(4, jsonSize));
    if (!header) return std::nullopt;

    DecodeRequest request;
    const QJsonValue language = header->value(QStringLiteral("language"));
    if (language.isString()) {
        request.language = language.toString();
    } else if (!language.isUndefined() && !language.isNull()) {
        return std::nullopt;
    }
    request.unchecked = header->value(QStringLiteral("unchecked")).toBool(false);
    const char* samples = payload.constData() + 4 + jsonSize;
    request.samples.resize(static_cast<std::size_t>(rest / 4));
    qFromLittleEndian<float>(samples, rest / 4, request.samples.data());
    return request;
}

QByteArray encodeReady(const QString& engineVersion) {
    return compact(
        QJsonObject{{QStringLiteral("ready"), true}, {QStringLiteral("engine"), engineVersion}});
}

QByteArray encodeResult(const SpeechResult& result) {
    QJsonArray segments;
    for (const auto& segment : result.segments) {
        QJsonObject object{{QStringLiteral("start"), double(segment.start)},
                           {QStringLiteral("end"), double(segment.end)},
                           {QStringLiteral("text"), segment.text}};
        if (!segment.timed) object.insert(QStringLiteral("timed"), false);
        segments.append(object);
    }
    return compact(QJsonObject{{QStringLiteral("text"), result.text},
                               {QStringLiteral("lang"), result.language},
                               {QStringLiteral("segments"), segments}});
}

QByteArray encodeError(const QString& text) {
    return compact(QJsonObject{{QStringLiteral("error"), text}});
}

std::optional<std::variant<Ready, QString>> decodeReady(const QByteArray& payload) {
    const auto object = parseObject(payload);
    if (!object) return std::nullopt;
    if (const auto error = object->value(QStringLiteral("error")); error.isString())
        return std::variant<Ready, QString>(error.toString());
    if (object->value(QStringLiteral("ready")).toBool(false))
        return std::variant<Ready, QString>(
            Ready{object->value(QStringLiteral("engine")).toString()});
    return std::nullopt;
}

std::optional<std::variant<SpeechResult, QString>> decodeResult(const QByteArray& payload) {
    const auto object = parseObject(payload);
    if (!object) return std::nullopt;
    if (const auto error = object->value(QStringLiteral("error")); error.isString())
        return std::variant<SpeechResult, QString>(error.toString());
    const QJsonValue text = object->value(QStringLiteral("text"));
    const QJsonValue lang = object->value(QStringLiteral("lang"));
    const QJsonValue segments = object->value(QStringLiteral("segments"));
    if (!text.isString() || !lang.isString() || !segments.isArray()) return std::nullopt;

    SpeechResult result;
    result.text = text.toString();
    result.language = lang.toString();
    for (const auto& item : segments.toArray()) {
        const QJsonObject segment = item.toObject();
        const QJsonValue start = segment.value(QStringLiteral("start"));
        const QJsonValue end = segment.value(QStringLiteral("end"));
        const QJsonValue segmentText = segment.value(QStringLiteral("text"));
        if (!start.isDouble() || !end.isDouble() || !segmentText.isString()) return std::nullopt;
        result.segments.push_back({static_cast<float>(start.toDouble()),
                                   static_cast<float>(end.toDouble()), segmentText.toString(),
                                   segment.value(QStringLiteral("timed")).toBool(true)});
    }
    return std::variant<SpeechResult, QString>(std::move(result));
}

QByteArray frame(const QByteArray& payload) {
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), out.data());
    return out + payload;
}

IoStatus writeFrame(int fd, const QByteArray& payload, Deadline deadline) {
    if (static_cast<std::size_t>(payload.size()) > maxFrameBytes) return IoStatus::tooLarge;
    char length[4];
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), length);
    if (const auto status = writeAll(fd, length, 4, deadline); status != IoStatus::ok)
        return status;
    return writeAll(fd, payload.constData(), static_cast<std::size_t>(payload.size()), deadline);
}

IoStatus readFrame(int fd, QByteArray& payload, Deadline deadline) {
    char length[4];
    if (const auto status = readAll(fd, length, 4, deadline); status != IoStatus::ok) return status;
    const quint32 size = qFromLittleEndian<quint32>(length);
    if (size > maxFrameBytes) return IoStatus::tooLarge;
    payload.resize(static_cast<qsizetype>(size));
    return readAll(fd, payload.data(), size, deadline);
}

bool isWhisperLanguage(const QString& code) {
    static const QStringList codes =
        QStringLiteral(
            "en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu "
            "ta no th ur hr bg lt la mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn "
            "bs kk sq sw gl mr pa si km sn yo so af oc ka be tg sd gu am yi lo uz fo ht ps tk nn "
            "mt sa lb my bo tl mg as tt haw ln ha ba jw su yue")
            .split(u' ');
    return codes.contains(code);
}

std::variant<ModelFiles, QString> findModelFiles(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir()) return QStringLiteral("model folder not found: %1").arg(folder);
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);

    // The one file that `matches`, or an error text in `error`.
    QString error;
    auto pick = [&](auto matches, const QString& what) -> QString {
        QStringList found;
        for (const auto& name : names)
            if (matches(name)) found << name;
        if (found.size() > 1) {
            QStringList int8;
            for (const auto& name : found)
                if (name.contains(QLatin1String(".int8."))) int8 << name;
            if (int8.size() == 1) found = int8;
        }
        if (found.size() == 1) return dir.filePath(found.front());
        if (error.isEmpty())
            error = (found.isEmpty() ? QStringLiteral("no %1 file in %2")
                                     : QStringLiteral("more than one %1 file in %2"))
                        .arg(what, folder);
        return {};
    };
    auto onnx = [](const QString& name, QLatin1String part) {
        return name.contains(part) && name.endsWith(QLatin1String(".onnx"));
    };
    ModelFiles files;
    files.encoder = pick([&](const QString& n) { return onnx(n, QLatin1String("encoder")); },
                         QStringLiteral("encoder"));
    files.decoder = pick([&](const QString& n) { return onnx(n, QLatin1String("decoder")); },
                         QStringLiteral("decoder"));
    files.tokens = pick([](const QString& n) { return n.endsWith(QLatin1String("tokens.txt")); },
                        QStringLiteral("tokens"));
    if (!error.isEmpty()) return error;
    return files;
}

std::vector<SpeechSegment> makeSegments(const QString& text, const QStringList& tokens,
                                        const std::vector<float>& tokenTimes, double duration) {
    std::vector<SpeechSegment> segments;
    if (!std::isfinite(duration) || duration < 0) duration = 0;
    const auto end = static_cast<float>(duration);
    const bool timed =
        !tokens.isEmpty() && tokenTimes.size() == static_cast<std::size_t>(tokens.size());
    if (!timed) {
        if (!text.trimmed().isEmpty()) segments.push_back({0, end, text.trimmed(), false});
        return segments;
    }

    // A token's time, kept inside the audio and never before the previous one.
    std::vector<float> times(tokenTimes.size());
    float floor = 0;
    for (std::size_t i = 0; i < tokenTimes.size(); ++i) {
        float t = tokenTimes[i];
        if (!std::isfinite(t)) t = floor;
        t = std::clamp(t, floor, end);
        times[i] = floor = t;
    }

    QString current;
    std::size_t first = 0;
    auto close = [&](std::size_t next) {
        const QString piece = current.trimmed();
        if (!piece.isEmpty()) {
            const float start =
                segments.empty() ? times[first] : std::max(times[first], segments.back().end);
            const float stop = next < times.size() ? std::max(times[next], start) : end;
            segments.push_back({start, stop, piece});
        }
        current.clear();
        first = next;
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        current += tokens[i];
        if (endsSentence(tokens[i])) close(static_cast<std::size_t>(i) + 1);
    }
    close(times.size());
    return segments;
}

} // namespace razu::platform::speech
