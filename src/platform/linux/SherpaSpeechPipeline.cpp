#include "platform/linux/SherpaSpeechPipeline.h"

#include "platform/linux/speech/SpeechHelperProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace razu::platform {

QString speechHelperPath(const QString& programDir) {
    const QString name = QStringLiteral("brisquel-razu-speech");
    const QString beside = QDir(programDir).filePath(name);
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString installed =
        QDir::cleanPath(QDir(programDir).filePath(QStringLiteral(RAZU_SPEECH_HELPER_DIR_FROM_BIN)) +
                        QLatin1Char('/') + name);
    if (QFileInfo(installed).isExecutable()) return installed;
    return beside;
}

QString defaultSpeechHelperPath() {
    return speechHelperPath(QCoreApplication::applicationDirPath());
}

// One running helper: its process and our end of the socket that is its stdin and stdout.
class SpeechHelperProcess {
public:
    ~SpeechHelperProcess() { stop(); }

    std::optional<QString> spawn(const QString& program, const QStringList& arguments) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return QStringLiteral("cannot create the helper's socket: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        std::vector<QByteArray> storage{QFile::encodeName(program)};
        for (const auto& argument : arguments)
            storage.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (auto& item : storage)
            argv.push_back(item.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the copies; every other descriptor of ours that is
        // marked close-on-exec stays behind.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Default signal handling and an empty mask in the helper, whatever this thread has.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        if (error != 0) {
            ::close(fds[0]);
            return QStringLiteral("cannot start %1: %2")
                .arg(program, QString::fromLocal8Bit(std::strerror(error)));
        }
        pid_ = pid;
        fd_ = fds[0];
        return std::nullopt;
    }

    int fd() const { return fd_; }
    pid_t pid() const { return pid_; }

    // False once the helper has ended, or has closed or written to its end of the socket
    // unasked (it only ever answers a request).
    bool idle() {
        if (pid_ <= 0 || fd_ < 0) return false;
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = 0;
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    // Why the helper went away: its exit status once it has ended (waiting a moment for
    // it), else that it is still running (and then it is killed).
    QString endReason() {
        if (pid_ <= 0) return QStringLiteral("not running");
        int status = 0;
        for (int i = 0; i < 50; ++i) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = 0;
                if (WIFSIGNALED(status))
                    return QStringLiteral("the helper ended with signal %1").arg(WTERMSIG(status));
                return QStringLiteral("the helper ended with exit status %1")
                    .arg(WEXITSTATUS(status));
            }
            if (done < 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return QStringLiteral("the helper closed its output");
    }

    void stop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int fd_ = -1;
};

namespace {

QString stopped(const QString& reason) {
    return QStringLiteral("speech engine stopped: %1").arg(reason);
}

speech::Deadline deadlineAfter(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

// The reason for a failed read or write, in words; a closed connection asks the process.
QString ioFailure(speech::IoStatus status, SpeechHelperProcess& process,
                  std::chrono::milliseconds timeout) {
    switch (status) {
    case speech::IoStatus::closed:
        return process.endReason();
    case speech::IoStatus::timedOut:
        return QStringLiteral("no answer within %1 s").arg(timeout.count() / 1000.0);
    case speech::IoStatus::tooLarge:
        return QStringLiteral("a message too large to pass");
    case speech::IoStatus::failed:
    case speech::IoStatus::ok:
        break;
    }
    return QStringLiteral("the connection to the helper failed");
}

} // namespace

SherpaSpeechPipeline::SherpaSpeechPipeline(QString modelFolder, SherpaSpeechSettings settings)
    : modelFolder_(std::move(modelFolder))
    , settings_(std::move(settings)) {}

SherpaSpeechPipeline::~SherpaSpeechPipeline() = default;

std::optional<QString> SherpaSpeechPipeline::start() {
    std::lock_guard lock(mutex_);
    return startLocked();
}

std::optional<QString> SherpaSpeechPipeline::startLocked() {
    process_.reset();
    auto process = std::make_unique<SpeechHelperProcess>();
    const QString program =
        settings_.helperPath.isEmpty() ? defaultSpeechHelperPath() : settings_.helperPath;
    QStringList arguments{QStringLiteral("--model"), modelFolder_, QStringLiteral("--threads"),
                          QString::number(std::max(1, settings_.threads))};
    arguments += settings_.extraArguments;
    if (auto error = process->spawn(program, arguments)) return stopped(*error);

    QByteArray payload;
    const auto status =
        speech::readFrame(process->fd(), payload, deadlineAfter(settings_.loadTimeout));
    if (status != speech::IoStatus::ok)
        return stopped(ioFailure(status, *process, settings_.loadTimeout));
    const auto ready = speech::decodeReady(payload);
    if (!ready) return stopped(QStringLiteral("unreadable answer"));
    if (const auto* error = std::get_if<QString>(&*ready)) return *error;
    process_ = std::move(process);
    return std::nullopt;
}

SpeechTranscription SherpaSpeechPipeline::transcribe(const std::vector<float>& pcm,
                                                     const SpeechDecodingOptions& options) {
    return run(pcm, options, false);
}

SpeechTranscription
SherpaSpeechPipeline::transcribeUnchecked(const std::vector<float>& pcm,
                                          const SpeechDecodingOptions& options) {
    return run(pcm, options, true);
}

qint64 SherpaSpeechPipeline::helperProcessId() const {
    std::lock_guard lock(mutex_);
    return process_ ? process_->pid() : 0;
}

SpeechTranscription SherpaSpeechPipeline::run(const std::vector<float>& pcm,
                                              const SpeechDecodingOptions& options,
                                              bool unchecked) {
    std::lock_guard lock(mutex_);
    auto failure = [](QString text) { return SpeechTranscription{{}, std::move(text)}; };
    speech::DecodeRequest request;
    // Detection wins over a language: the engine detects when it is given none.
    if (!options.detectLanguage) request.language = options.language;
    request.unchecked = unchecked;
    request.samples = pcm;
    const QByteArray payload = speech::encodeRequest(request);
    if (static_cast<std::size_t>(payload.size()) > speech::maxFrameBytes)
        return failure(QStringLiteral("too many samples for one decode"));

    // A helper that went away since the last call (killed, ended by the system) is replaced
    // before the request goes out, and so is one that the request could not reach. One that
    // fails while it has the request is not asked again: the request may be what ends it.
    if (process_ && !process_->idle()) process_.reset();
    for (bool fresh = false;; fresh = true) {
        if (!process_) {
            if (auto error = startLocked()) return failure(*error);
            fresh = true;
        }
        const auto deadline = deadlineAfter(settings_.decodeTimeout);
        auto status = speech::writeFrame(process_->fd(), payload, deadline);
        if (status == speech::IoStatus::closed && !fresh) {
            process_.reset();
            continue;
        }
        QByteArray answer;
        if (status == speech::IoStatus::ok)
            status = speech::readFrame(process_->fd(), answer, deadline);
        if (status != speech::IoStatus::ok) {
            const QString reason = ioFailure(status, *process_, settings_.decodeTimeout);
            process_.reset();
            return failure(stopped(reason));
        }
        const auto result = speech::decodeResult(answer);
        if (!result) {
            process_.reset();
            return failure(stopped(QStringLiteral("unreadable answer")));
        }
        if (const auto* error = std::get_if<QString>(&*result)) return failure(*error);
        return SpeechTranscription{{std::get<SpeechResult>(*result)}, std::nullopt};
    }
}

SherpaSpeechPipelineFactory::SherpaSpeechPipelineFactory(SherpaSpeechSettings settings)
    : settings_(std::move(settings)) {}

SpeechPipelineLoad SherpaSpeechPipelineFactory::create(const QString& variant,
                                                       const QString& modelFolder) {
    Q_UNUSED(variant);
    // The folder's files are checked here too, so a missing model is said plainly without
    // starting a process.
    const auto files = speech::findModelFiles(modelFolder);
    if (const auto* error = std::get_if<QString>(&files)) return {nullptr, *error};
    auto pipeline = std::make_shared<SherpaSpeechPipeline>(modelFolder, settings_);
    if (auto error = pipeline->start()) return {nullptr, *error};
    return {pipeline, std::nullopt};
}

} // namespace razu::platform
