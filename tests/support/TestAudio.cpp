#include "support/TestAudio.h"

#include "core/voice/WAVCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include <sys/wait.h>

namespace razu::test {

QString audioServerProblem() {
    if (qEnvironmentVariableIsEmpty("RAZU_TEST_AUDIO_SERVER"))
        return QStringLiteral("no private sound server: run the test under scripts/with-session");
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-source")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return QStringLiteral("pactl cannot reach the sound server");
    const QString source = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    if (source != QStringLiteral("mic"))
        return QStringLiteral("the default source is \"%1\", not \"mic\"").arg(source);
    return {};
}

std::vector<float> tone(double frequency, double seconds, float amplitude) {
    const auto n = static_cast<std::size_t>(seconds * 16000);
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] =
            amplitude *
            static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i) / 16000));
    return samples;
}

bool play(const QString& sink, std::span<const float> samples) {
    return playTogether({Sound{sink, std::vector<float>(samples.begin(), samples.end())}});
}

bool playTogether(const std::vector<Sound>& sounds) {
    Playback playback;
    return playback.start(sounds) && playback.wait();
}

struct Playback::Player {
    QTemporaryFile file{QStringLiteral("razu-tone-XXXXXX.wav")};
    QProcess paplay;
};

Playback::Playback() = default;

Playback::~Playback() {
    for (auto& player : players_) {
        if (player->paplay.state() == QProcess::NotRunning) continue;
        player->paplay.kill();
        player->paplay.waitForFinished(3000);
    }
}

bool Playback::start(const std::vector<Sound>& sounds) {
    for (const auto& sound : sounds) {
        auto player = std::make_unique<Player>();
        if (!player->file.open()) return false;
        player->file.write(WAVEncode::data(sound.samples, 16000));
        player->file.flush();
        player->paplay.start(QStringLiteral("paplay"),
                             {QStringLiteral("--device=") + sound.sink, player->file.fileName()});
        if (!player->paplay.waitForStarted(5000)) return false;
        timeout_ = std::max(timeout_, 10000 + static_cast<int>(sound.samples.size() / 16));
        players_.push_back(std::move(player));
    }
    return true;
}

bool Playback::finished() const {
    return std::all_of(players_.begin(), players_.end(), [](const auto& player) {
        return player->paplay.state() == QProcess::NotRunning;
    });
}

bool Playback::wait() {
    bool ok = true;
    for (auto& player : players_)
        ok = (player->paplay.state() == QProcess::NotRunning ||
              player->paplay.waitForFinished(timeout_)) &&
             player->paplay.exitStatus() == QProcess::NormalExit &&
             player->paplay.exitCode() == 0 && ok;
    return ok;
}

double strength(std::span<const float> samples, double frequency) {
    if (samples.empty()) return 0;
    const double w = 2 * std::numbers::pi * frequency / 16000;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const float x : samples) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

namespace {

// Runs `use` on the audio written to a temporary file named by the suffix.
template <typename Result>
Result withTemporaryFile(const QByteArray& audio, const QString& suffix,
                         Result (*use)(const QString&)) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio.") + suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size()) return {};
    file.close();
    return use(path);
}

} // namespace

QJsonObject probeFile(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

QJsonObject probeAudio(const QByteArray& audio, const QString& suffix) {
    return withTemporaryFile(audio, suffix, &probeFile);
}

std::vector<float> decodeFile(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", path, "-f", "f32le", "-ac", "1", "-ar", "16000", "-"});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> decodeAudio(const QByteArray& audio, const QString& suffix) {
    return withTemporaryFile(audio, suffix, &decodeFile);
}

bool installSpeechModel(const QString& fixture, const QString& target) {
    if (!QDir().mkpath(target)) return false;
    const QDir source(fixture);
    const QStringList names = source.entryList(QDir::Files);
    if (names.isEmpty()) return false;
    for (const QString& name : names)
        if (!QFile::copy(source.filePath(name), target + QLatin1Char('/') + name)) return false;
    return true;
}

double rms(std::span<const float> samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (const float x : samples)
        sum += double(x) * x;
    return std::sqrt(sum / double(samples.size()));
}

bool childEnded(qint64 pid) {
    siginfo_t info{};
    // WNOWAIT: looked at, not reaped. A group leader that was killed shows as a zombie
    // before its other threads are gone, but only becomes waitable after them.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

} // namespace razu::test
