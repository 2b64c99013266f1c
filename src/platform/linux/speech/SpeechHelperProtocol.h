#pragma once

#include "platform/SpeechRecognizer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// What the application and the speech helper process (brisquel-razu-speech) say to each
// other over the helper's stdin and stdout, and the helper's pure rules. Every message is
// one frame: a 32-bit little-endian payload length, then the payload.
//
// helper -> app, once after start: JSON {"ready": true, "engine": version} or {"error": text}
// app -> helper, per decode: 32-bit LE length of a JSON header {"language": code (absent =
//     detect), "unchecked": bool}, the header, then the samples as 32-bit LE floats
// helper -> app, per decode: JSON {"text", "lang", "segments": [{"start", "end", "text"}]}
//     or {"error": text}
namespace razu::platform::speech {

// Frames larger than this are refused: five minutes of samples fit with room to spare.
inline constexpr std::uint32_t maxFrameBytes = 64u * 1024u * 1024u;
inline constexpr int sampleRate = 16000;
// The decoder reads at most this much of a window; the rest is ignored (callers give it no
// more than longestSpeechSamples).
inline constexpr double maxDecodedSeconds = 29.5;

struct DecodeRequest {
    std::optional<QString> language;
    // Passes a language the helper does not know to the engine (tests only; the helper
    // honours it only when started with --allow-unchecked-language).
    bool unchecked = false;
    std::vector<float> samples;
};

QByteArray encodeRequest(const DecodeRequest& request);
std::optional<DecodeRequest> decodeRequest(const QByteArray& payload);

QByteArray encodeReady(const QString& engineVersion);
QByteArray encodeResult(const SpeechResult& result);
QByteArray encodeError(const QString& text);

struct Ready {
    QString engineVersion;
};
// What the helper said: ready, a result, or an error text. Absent when the payload is not
// a message of this protocol.
std::optional<std::variant<Ready, QString>> decodeReady(const QByteArray& payload);
std::optional<std::variant<SpeechResult, QString>> decodeResult(const QByteArray& payload);

// Prefixes a payload with its length.
QByteArray frame(const QByteArray& payload);

// Blocking frame I/O on a file descriptor (a socket or pipe). With a deadline, gives up
// when it passes. Never raises SIGPIPE.
enum class IoStatus { ok, closed, timedOut, tooLarge, failed };
using Deadline = std::optional<std::chrono::steady_clock::time_point>;
IoStatus writeFrame(int fd, const QByteArray& payload, Deadline deadline = {});
IoStatus readFrame(int fd, QByteArray& payload, Deadline deadline = {});

// Whisper's language codes: the engine ends the process on any other.
bool isWhisperLanguage(const QString& code);

struct ModelFiles {
    QString encoder;
    QString decoder;
    QString tokens;
};
// The model in a variant's folder: exactly one "*encoder*.onnx", one "*decoder*.onnx" and
// one "*tokens.txt" (int8 files preferred where both forms exist). An error text otherwise.
std::variant<ModelFiles, QString> findModelFiles(const QString& folder);

// Timed segments of one decode: split after tokens that end a sentence when the tokens
// carry times, else one segment for the whole text. Times lie in [0, duration] and never
// decrease; blank text gives no segment.
std::vector<SpeechSegment> makeSegments(const QString& text, const QStringList& tokens,
                                        const std::vector<float>& tokenTimes, double duration);

} // namespace razu::platform::speech
