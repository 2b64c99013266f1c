#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace razu {

// Audio is counted in samples of 16000 Hz mono; window bounds are sample indices into the
// spool, segment times are seconds.

// One timed piece of transcript. Times are from the start of the window as the engine
// gives them, and from the start of the recording once folded.
struct MeetingSegment {
    double s = 0;
    double e = 0;
    QString t;

    friend bool operator==(const MeetingSegment&, const MeetingSegment&) = default;
};

// The JSON of the meeting documents: one line, keys sorted, forward slashes as they are,
// text as UTF-8. A number that is not finite cannot be written, so the whole document
// becomes the empty text.
namespace MeetingJSON {
QString encode(const QJsonValue& value);
}

// The transcript handed off with a meeting.
struct MeetingTranscript {
    QString lang; // "cs", "en", or empty when no window reported one
    QList<MeetingSegment> segments;

    // One line of JSON with sorted keys; empty when it cannot be encoded.
    QString json() const;

    friend bool operator==(const MeetingTranscript&, const MeetingTranscript&) = default;
};

// The meta data of one finished meeting.
struct MeetingMeta {
    static inline const QString sourceMic = QStringLiteral("mic");
    static inline const QString sourceMixed = QStringLiteral("mic+system");

    QString title;
    QDateTime startedAt;
    QDateTime endedAt;
    double durationSec = 0;
    QString source;

    // One line of JSON with sorted keys and UTC dates; empty when it cannot be encoded.
    QString json() const;
    // "meeting saved · 13 min": whole minutes, rounded, at least 1.
    QString savedLine() const;

    friend bool operator==(const MeetingMeta&, const MeetingMeta&) = default;
};

// Where meetings are transcribed; stored under "meetingTranscribe".
enum class MeetingTranscribeSetting { local, server };

namespace meetingTranscribe {
inline const QString key = QStringLiteral("meetingTranscribe");
const QList<MeetingTranscribeSetting>& allCases();
QString rawValue(MeetingTranscribeSetting setting);
// Exactly "local" or "server"; anything else gives nothing.
std::optional<MeetingTranscribeSetting> fromRawValue(const QString& raw);
// server only for exactly "server"; absent or any other text is local.
MeetingTranscribeSetting parse(const std::optional<QString>& stored);
} // namespace meetingTranscribe

// A decode window over the spool: samples [start, end).
struct ChunkWindow {
    qint64 start = 0;
    qint64 end = 0;

    qint64 count() const { return end - start; }

    friend bool operator==(const ChunkWindow&, const ChunkWindow&) = default;
};

// Cuts the growing recording into overlapping windows: each reaches back by the overlap
// into the one before, so words at a seam are heard whole at least once.
class MeetingChunker {
public:
    // Lengths in seconds become whole samples (truncated). A length that is not a finite
    // number or below zero counts as 0, and the window is at least one sample longer than
    // the overlap, so every window moves the next start forward. `longest` is the most a
    // decoder reads of one window (absent: all of it); a full window may be longer by less
    // than the overlap, since the next window hears its end again, but the tail is cut to
    // it.
    MeetingChunker(int sampleRate, double window, double overlap, double minimum,
                   std::optional<double> longest = std::nullopt);

    // Counts newly appended samples; gives the windows that became complete, in order.
    QList<ChunkWindow> push(qint64 count);
    // At the end of the recording: the tail window when it holds at least the minimum; a
    // tail longer than `longest` as overlapping windows of at most that length.
    QList<ChunkWindow> drain();

    int sampleRate() const { return sampleRate_; }
    qint64 windowSamples() const { return windowSamples_; }
    qint64 overlapSamples() const { return overlapSamples_; }
    qint64 minimumSamples() const { return minimumSamples_; }
    qint64 longestSamples() const { return longestSamples_; }
    qint64 nextStart() const { return nextStart_; }
    qint64 total() const { return total_; }

    friend bool operator==(const MeetingChunker&, const MeetingChunker&) = default;

private:
    int sampleRate_;
    qint64 windowSamples_;
    qint64 overlapSamples_;
    qint64 minimumSamples_;
    qint64 longestSamples_;
    qint64 nextStart_ = 0;
    qint64 total_ = 0;
};

// The transcript being built while a meeting records, one decoded window at a time.
struct MeetingTranscriptFold {
    QList<MeetingSegment> segments; // from the start of the recording, in hundredths
    double emittedUntil = 0;        // the latest unrounded end of a kept segment
    QString lang;                   // set once, by the first window that reports one

    // Folds one window's segments (times from the window's start at offset seconds) and
    // gives those kept. Segments starting before emittedUntil were heard in the window
    // before and are dropped. Untimed segments (one over the whole window, from a model that
    // does not place its words) cannot be told apart that way: one that runs past
    // emittedUntil is kept from there, and the words of the overlap may come twice.
    QList<MeetingSegment> fold(const QList<MeetingSegment>& windowSegments, double offset,
                               const std::optional<QString>& windowLang, bool timed = true);

    MeetingTranscript transcript() const { return {lang, segments}; }
    // The text of the last kept segment.
    QString caption() const;

    friend bool operator==(const MeetingTranscriptFold&, const MeetingTranscriptFold&) = default;
};

} // namespace razu
