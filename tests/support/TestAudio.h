#pragma once

// The private sound server of the test session (scripts/with-session): sounds played into
// the null sink "micfeed" come out of the default source "mic", sounds played into the
// default sink "sysaudio" come out of its monitor.

#include "app/voice/SpeechEngine.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace razu::test {

// What a recorder's start answered, filled by the callback it hands out.
struct Started {
    bool done = false;
    std::optional<VoiceError> error;

    std::function<void(std::optional<VoiceError>)> callback() {
        return [this](std::optional<VoiceError> e) {
            done = true;
            error = e;
        };
    }
};

// Why the session's sound server cannot be used, or empty when it can.
QString audioServerProblem();

// A sine tone as 16000 Hz mono float samples.
std::vector<float> tone(double frequency, double seconds, float amplitude);

// Plays samples (16000 Hz mono) into a sink with paplay and waits until they have been
// played; false when paplay failed.
bool play(const QString& sink, std::span<const float> samples);
struct Sound {
    QString sink;
    std::vector<float> samples;
};
// Plays every sound at the same time and waits for all of them.
bool playTogether(const std::vector<Sound>& sounds);

// Sounds playing while the caller goes on (its event loop keeps running).
class Playback {
public:
    Playback();
    ~Playback(); // stops what still plays
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Starts every sound at the same time; false when a player could not start.
    bool start(const std::vector<Sound>& sounds);
    bool finished() const;
    // Waits for the end; true when every player played its sound to the end.
    bool wait();

private:
    struct Player;
    std::vector<std::unique_ptr<Player>> players_;
    int timeout_ = 10000;
};

// The strength of one frequency in 16000 Hz samples (Goertzel), as the amplitude of a sine
// of that frequency would read.
double strength(std::span<const float> samples, double frequency);

double rms(std::span<const float> samples);

// ffprobe's JSON (streams and format) of an audio file; empty when it could not read it.
QJsonObject probeFile(const QString& path);
// The same for encoded audio in memory; `suffix` names the container ("m4a", "wav").
QJsonObject probeAudio(const QByteArray& audio, const QString& suffix);
// An audio file decoded back to 16000 Hz mono float by ffmpeg; empty on failure.
std::vector<float> decodeFile(const QString& path);
std::vector<float> decodeAudio(const QByteArray& audio, const QString& suffix);

// Copies the files of a speech model fixture folder into `target` (made when missing).
bool installSpeechModel(const QString& fixture, const QString& target);

// Whether a child process of this one (a speech helper) has ended for good: every thread
// gone and its files closed. It is left for the code that started it to reap.
bool childEnded(qint64 pid);

} // namespace razu::test
