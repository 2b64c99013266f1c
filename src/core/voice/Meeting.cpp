#include "core/voice/Meeting.h"

#include "core/base/Rfc3339.h"
#include "core/base/Text.h"
#include "core/voice/SpeechWindows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace razu {

namespace {

bool allNumbersFinite(const QJsonValue& value) {
    if (value.isDouble()) return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [](const QJsonValue& item) { return allNumbersFinite(item); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(),
                           [](const QJsonValue& item) { return allNumbersFinite(item); });
    }
    return true;
}

QJsonObject segmentObject(const MeetingSegment& segment) {
    return {{QStringLiteral("s"), segment.s},
            {QStringLiteral("e"), segment.e},
            {QStringLiteral("t"), segment.t}};
}

// Half away from zero, on the product as a double: 0.125 gives 0.13, while 1.005 (whose
// product is 100.49999999999999) gives 1.0.
double hundredths(double seconds) {
    return std::round(seconds * 100) / 100;
}

// A length in seconds as whole samples, truncated. Not finite or negative is 0; the top
// is far beyond any recording and keeps the conversion defined.
qint64 samplesFor(double seconds, int sampleRate) {
    constexpr double kMostSamples = 1e15;
    const double samples = seconds * sampleRate;
    if (!(samples > 0)) return 0;
    return static_cast<qint64>(std::min(samples, kMostSamples));
}

} // namespace

QString MeetingJSON::encode(const QJsonValue& value) {
    if (!allNumbersFinite(value)) return {};
    QJsonDocument document;
    if (value.isObject())
        document = QJsonDocument(value.toObject());
    else if (value.isArray())
        document = QJsonDocument(value.toArray());
    else
        return {};
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QString MeetingTranscript::json() const {
    QJsonArray array;
    for (const MeetingSegment& segment : segments)
        array.append(segmentObject(segment));
    return MeetingJSON::encode(
        QJsonObject{{QStringLiteral("lang"), lang}, {QStringLiteral("segments"), array}});
}

QString MeetingMeta::json() const {
    if (!startedAt.isValid() || !endedAt.isValid()) return {};
    return MeetingJSON::encode(QJsonObject{{QStringLiteral("title"), title},
                                           {QStringLiteral("startedAt"), isoString(startedAt)},
                                           {QStringLiteral("endedAt"), isoString(endedAt)},
                                           {QStringLiteral("durationSec"), durationSec},
                                           {QStringLiteral("source"), source}});
}

QString MeetingMeta::savedLine() const {
    // Written from the rounded double rather than through an integer, so no duration can
    // make the conversion undefined; a duration that is not a number reads as the minimum.
    const double minutes = std::round(durationSec / 60);
    const QString count = std::isfinite(minutes) && minutes > 1 ? QString::number(minutes, 'f', 0)
                                                                : QStringLiteral("1");
    return QStringLiteral("meeting saved · %1 min").arg(count);
}

namespace meetingTranscribe {

const QList<MeetingTranscribeSetting>& allCases() {
    static const QList<MeetingTranscribeSetting> cases{MeetingTranscribeSetting::local,
                                                       MeetingTranscribeSetting::server};
    return cases;
}

QString rawValue(MeetingTranscribeSetting setting) {
    switch (setting) {
    case MeetingTranscribeSetting::local:
        return QStringLiteral("local");
    case MeetingTranscribeSetting::server:
        return QStringLiteral("server");
    }
    Q_UNREACHABLE();
}

std::optional<MeetingTranscribeSetting> fromRawValue(const QString& raw) {
    for (MeetingTranscribeSetting setting : allCases())
        if (rawValue(setting) == raw) return setting;
    return std::nullopt;
}

MeetingTranscribeSetting parse(const std::optional<QString>& stored) {
    return stored && *stored == rawValue(MeetingTranscribeSetting::server)
               ? MeetingTranscribeSetting::server
               : MeetingTranscribeSetting::local;
}

} // namespace meetingTranscribe

MeetingChunker::MeetingChunker(int sampleRate, double window, double overlap, double minimum,
                               std::optional<double> longest)
    : sampleRate_(sampleRate)
    , windowSamples_(samplesFor(window, sampleRate))
    , overlapSamples_(samplesFor(overlap, sampleRate))
    , minimumSamples_(samplesFor(minimum, sampleRate)) {
    // A window no longer than its overlap would start every next window where the last
    // one started, and push would never return.
    windowSamples_ = std::max(windowSamples_, overlapSamples_ + 1);
    // The tail is shorter than a window; a decoder that reads no more than the overlap
    // could not move on, so it reads at least one sample beyond it.
    longestSamples_ =
        longest ? std::clamp(samplesFor(*longest, sampleRate), overlapSamples_ + 1, windowSamples_)
                : windowSamples_;
}

QList<ChunkWindow> MeetingChunker::push(qint64 count) {
    total_ += count;
    QList<ChunkWindow> windows;
    qint64 end = nextStart_ + windowSamples_;
    while (total_ >= end) {
        windows.append({nextStart_, end});
        nextStart_ = std::max<qint64>(0, end - overlapSamples_);
        end = nextStart_ + windowSamples_;
    }
    return windows;
}

QList<ChunkWindow> MeetingChunker::drain() {
    const qint64 remaining = total_ - nextStart_;
    if (remaining <= 0 || remaining < minimumSamples_) return {};
    const QList<ChunkWindow> tail =
        speechWindows::cut(nextStart_, total_, longestSamples_, overlapSamples_);
    nextStart_ = total_;
    return tail;
}

QList<MeetingSegment> MeetingTranscriptFold::fold(const QList<MeetingSegment>& windowSegments,
                                                  double offset,
                                                  const std::optional<QString>& windowLang,
                                                  bool timed) {
    QList<MeetingSegment> kept;
    for (const MeetingSegment& segment : windowSegments) {
        const QString words = text::fullTrim(segment.t);
        if (words.isEmpty()) continue;
        double start = offset + segment.s;
        // A start that is not a finite number cannot be placed; an end that is not one
        // keeps the words as an instant rather than pushing emittedUntil past every
        // later segment of the meeting.
        if (!std::isfinite(start)) continue;
        const double givenEnd = offset + segment.e;
        if (emittedUntil > start) {
            if (timed || !std::isfinite(givenEnd) || givenEnd <= emittedUntil) continue;
            start = emittedUntil;
        }
        const double end = std::isfinite(givenEnd) ? std::max(givenEnd, start) : start;
        kept.append({hundredths(start), hundredths(end), words});
        emittedUntil = std::max(emittedUntil, end);
    }
    segments.append(kept);
    if (lang.isEmpty() && windowLang && !windowLang->isEmpty()) lang = *windowLang;
    return kept;
}

QString MeetingTranscriptFold::caption() const {
    return segments.isEmpty() ? QString() : segments.last().t;
}

} // namespace razu
