#include "core/voice/MixSpool.h"

#include "core/voice/WAVCodec.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace razu {

namespace {

constexpr qint64 headerBytes = 44;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The spool on a plain file descriptor: positioned writes, so a block that was written only
// in part is overwritten by the next one instead of shifting every sample after it.
class DescriptorSpoolFile final : public SpoolFile {
public:
    explicit DescriptorSpoolFile(int fd)
        : fd_(fd) {}
    ~DescriptorSpoolFile() override { close(); }

    std::optional<QString> writeAt(qint64 offset, const QByteArray& bytes) override {
        if (fd_ < 0) return QStringLiteral("the file is closed");
        const char* data = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::pwrite(fd_, data, static_cast<std::size_t>(left), offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                return systemError(errno);
            }
            if (n == 0) return systemError(ENOSPC);
            data += n;
            left -= n;
            offset += n;
        }
        return std::nullopt;
    }

    std::optional<QString> truncate(qint64 size) override {
        if (fd_ < 0) return QStringLiteral("the file is closed");
        if (::ftruncate(fd_, size) != 0) return systemError(errno);
        return std::nullopt;
    }

    std::optional<QString> close() override {
        if (fd_ < 0) return std::nullopt;
        const int fd = fd_;
        fd_ = -1;
        // The descriptor is gone whatever close answers; EINTR must not be retried.
        if (::close(fd) != 0 && errno != EINTR) return systemError(errno);
        return std::nullopt;
    }

private:
    int fd_;
};

} // namespace

namespace MeetingMix {

std::size_t mixInto(std::span<float> mic, std::span<const float> system) {
    const std::size_t n = std::min(mic.size(), system.size());
    for (std::size_t i = 0; i < n; ++i)
        mic[i] = std::clamp(mic[i] + system[i], -1.0f, 1.0f);
    return n;
}

void queueSystem(std::vector<float>& backlog, std::span<const float> samples) {
    if (samples.size() >= systemBacklog) {
        backlog.assign(samples.end() - static_cast<std::ptrdiff_t>(systemBacklog), samples.end());
        return;
    }
    backlog.insert(backlog.end(), samples.begin(), samples.end());
    if (backlog.size() > systemBacklog)
        backlog.erase(backlog.begin(), backlog.begin() + static_cast<std::ptrdiff_t>(
                                                             backlog.size() - systemBacklog));
}

} // namespace MeetingMix

std::variant<std::unique_ptr<SpoolFile>, QString> SpoolFile::create(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return systemError(errno);
    // A file that existed keeps its old mode through O_CREAT: make it private either way.
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        return systemError(error);
    }
    return std::make_unique<DescriptorSpoolFile>(fd);
}

std::variant<std::shared_ptr<MixSpool>, QString> MixSpool::create(const QString& path,
                                                                  MeetingChunker chunker) {
    auto made = SpoolFile::create(path);
    if (auto* error = std::get_if<QString>(&made)) return *error;
    auto file = std::move(std::get<std::unique_ptr<SpoolFile>>(made));
    if (auto error = file->writeAt(0, WAVEncode::header(0, MeetingMix::sampleRate))) {
        file->close();
        return *error;
    }
    return std::make_shared<MixSpool>(path, std::move(file), std::move(chunker));
}

MixSpool::MixSpool(QString path, std::unique_ptr<SpoolFile> file, MeetingChunker chunker)
    : path_(std::move(path))
    , handle_(std::move(file))
    , chunker_(std::move(chunker)) {}

void MixSpool::setOnChunk(std::function<void(const ChunkWindow&)> onChunk) {
    std::lock_guard guard(lock_);
    onChunk_ = std::move(onChunk);
}

void MixSpool::setOnWriteFailed(std::function<void(const QString&)> onWriteFailed) {
    std::lock_guard guard(lock_);
    onWriteFailed_ = std::move(onWriteFailed);
}

void MixSpool::processMic(std::span<const float> samples) {
    if (samples.empty()) return;
    std::vector<float> block(samples.begin(), samples.end());

    std::vector<Sink> sinks;
    bool paused = false;
    {
        std::lock_guard guard(lock_);
        sinks.reserve(static_cast<std::size_t>(sinks_.size()));
        for (const auto& sink : sinks_)
            sinks.push_back(sink);
        paused = paused_;
    }
    for (const auto& sink : sinks)
        if (sink) sink(block);
    if (paused) return;

    QList<ChunkWindow> windows;
    std::function<void(const ChunkWindow&)> onChunk;
    std::function<void(const QString&)> onWriteFailed;
    QString failure;
    {
        std::lock_guard guard(lock_);
        if (finished_) return;
        const std::size_t used = MeetingMix::mixInto(block, system_);
        system_.erase(system_.begin(), system_.begin() + static_cast<std::ptrdiff_t>(used));
        const auto count = static_cast<qint64>(block.size());
        if (auto error = handle_->writeAt(headerBytes + 2 * written_, WAVEncode::samples(block))) {
            // The block is lost; the next one is written at the same place.
            writeFailed_ = true;
            if (onWriteFailed_) {
                failure = *error;
                onWriteFailed = std::move(onWriteFailed_);
                onWriteFailed_ = nullptr;
            }
        } else {
            written_ += count;
            windows = chunker_.push(count);
            onChunk = onChunk_;
        }
    }
    if (onWriteFailed) onWriteFailed(failure);
    if (onChunk)
        for (const auto& window : windows)
            onChunk(window);
}

void MixSpool::processSystem(std::span<const float> samples) {
    if (samples.empty()) return;
    std::lock_guard guard(lock_);
    if (paused_ || finished_) return;
    MeetingMix::queueSystem(system_, samples);
}

void MixSpool::pause() {
    std::lock_guard guard(lock_);
    paused_ = true;
    system_.clear();
}

void MixSpool::resume() {
    std::lock_guard guard(lock_);
    paused_ = false;
}

bool MixSpool::paused() const {
    std::lock_guard guard(lock_);
    return paused_;
}

qint64 MixSpool::written() const {
    std::lock_guard guard(lock_);
    return written_;
}

std::size_t MixSpool::systemQueued() const {
    std::lock_guard guard(lock_);
    return system_.size();
}

void MixSpool::addSink(const QUuid& id, Sink sink) {
    std::lock_guard guard(lock_);
    sinks_.insert(id, std::move(sink));
}

void MixSpool::removeSink(const QUuid& id) {
    std::lock_guard guard(lock_);
    sinks_.remove(id);
}

MixSpool::Finished MixSpool::finish() {
    QList<ChunkWindow> tail;
    std::function<void(const ChunkWindow&)> onChunk;
    Finished result;
    {
        std::lock_guard guard(lock_);
        result.file = path_;
        if (finished_) {
            result.written = written_;
            result.headerError = headerError_;
            return result;
        }
        finished_ = true;
        tail = chunker_.drain();
        onChunk = onChunk_;
        result.written = written_;

        auto headerError = handle_->writeAt(0, WAVEncode::header(written_, MeetingMix::sampleRate));
        // After a failed write the file may end in part of a block that was never counted.
        if (writeFailed_) handle_->truncate(headerBytes + 2 * written_);
        auto closeError = handle_->close();
        if (!headerError) headerError = closeError;
        headerError_ = headerError;
        result.headerError = headerError;
    }
    if (onChunk)
        for (const ChunkWindow& window : tail)
            onChunk(window);
    return result;
}

std::vector<float> MixSpool::readPCM(const QString& spool, const ChunkWindow& window) {
    if (window.start < 0 || window.end <= window.start) return {};
    QFile file(spool);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (!file.seek(headerBytes + 2 * window.start)) return {};
    const QByteArray bytes = file.read(2 * window.count());
    return WAVDecode::samples(bytes);
}

} // namespace razu
