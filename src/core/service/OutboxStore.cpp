#include "core/service/OutboxStore.h"

#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/base/MainQueue.h"
#include "core/service/ClientRef.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace razu {
namespace {

const QString failedFolder = QStringLiteral("failed");
constexpr char payloadName[] = "payload.json";
const QString payloadFile = QString::fromLatin1(payloadName);

// Writes a new part file or payload and returns once its bytes are on the disk: after a
// power loss an item must never list data that was still in the page cache.
bool writeDurably(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    auto failed = [&](int fd) {
        const int code = errno;
        if (fd >= 0) ::close(fd);
        if (error)
            *error = QStringLiteral("could not write %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    int fd;
    do {
        fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(fd);
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO; // no progress and no reason: do not loop on it
        if (n <= 0) return failed(fd);
        written += n;
    }
    // A file left with another mode keeps it on open; captures are private whatever was there.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) return failed(fd);
    if (::close(fd) != 0) return failed(-1);
    return true;
}

// Makes the entries of a folder (the names of what was just written there) durable.
bool syncFolder(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::fsync(fd) == 0) {
        ::close(fd);
        return true;
    }
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (error)
        *error = QStringLiteral("could not sync %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

struct CloseFolder {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using FolderStream = std::unique_ptr<DIR, CloseFolder>;

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether an entry of a listing is a folder (links not followed). The listing gives the
// type on most file systems; where it does not, one stat tells.
bool isFolder(int parent, const char* name, unsigned char type) {
    if (type != DT_UNKNOWN) return type == DT_DIR;
    struct stat st;
    return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Reads a whole plain file inside a folder without a stat: a link is not followed and a
// FIFO does not block. Nothing when it cannot be read.
std::optional<QByteArray> readFileAt(int parent, const char* name) {
    int fd;
    do {
        fd = ::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// One item folder as the scan reads it.
struct ScannedFolder {
    std::optional<QByteArray> payload; // the bytes of its "payload.json", when readable
    qint64 size = 0; // the sizes of the files directly inside, links followed as a stat does
};

// Lists the item folder name inside parent once, with the listing read straight into a
// buffer (no stat of the folder, no buffer to allocate): every entry that is not a folder
// adds its size, and the payload is read on the way, its size being the bytes read. One
// stat for each other file, none for a folder whose type the listing gave.
ScannedFolder scanFolder(int parent, const char* name) {
    ScannedFolder folder;
    int fd;
    do {
        fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return folder;
    alignas(dirent64) char listing[8192];
    ssize_t length;
    while ((length = ::getdents64(fd, listing, sizeof listing)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(listing + offset);
            offset += entry->d_reclen;
            if (isDotOrDotDot(entry->d_name) || entry->d_type == DT_DIR) continue;
            if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) &&
                std::strcmp(entry->d_name, payloadName) == 0) {
                folder.payload = readFileAt(fd, entry->d_name);
                if (folder.payload) {
                    folder.size += folder.payload->size();
                    continue;
                }
            }
            struct stat st;
            if (::fstatat(fd, entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode))
                folder.size += st.st_size;
        }
    }
    ::close(fd);
    return folder;
}

} // namespace

std::shared_ptr<OutboxStore> OutboxStore::create(const QString& directory, Environment environment,
                                                 qint64 frameCap) {
    return std::shared_ptr<OutboxStore>(
        new OutboxStore(directory, std::move(environment), frameCap), [](OutboxStore* store) {
            if (!store->queue_.isCurrent()) {
                delete store;
                return;
            }
            // The last reference went with work on the store's own queue, and a queue
            // cannot wait for itself to stop: the main thread deletes the store. Once the
            // main queue is closed this is dropped at once, and the queue winds down alone.
            std::shared_ptr<void> owned(static_cast<void*>(store),
                                        [](void* p) { delete static_cast<OutboxStore*>(p); });
            onMain([owned] {});
        });
}

std::shared_ptr<OutboxStore> OutboxStore::create(const QString& directory) {
    return create(directory, Environment{});
}

OutboxStore::OutboxStore(const QString& directory, Environment environment, qint64 frameCap)
    : root_(QDir::cleanPath(directory))
    , env_(std::move(environment))
    , frameCap_(std::max<qint64>(frameCap, 1))
    , queue_(QStringLiteral("brisquel.razu.outbox")) {}

OutboxStore::~OutboxStore() = default;

void OutboxStore::setUploader(std::weak_ptr<OutboxUploading> uploader) {
    queue_.async([weak = weak_from_this(), uploader = std::move(uploader)] {
        if (auto self = weak.lock()) self->uploader_ = uploader;
    });
}

void OutboxStore::setFrameIdentity(std::function<RewindIdentity()> frameIdentity) {
    queue_.async([weak = weak_from_this(), frameIdentity = std::move(frameIdentity)] {
        if (auto self = weak.lock()) self->frameIdentity_ = frameIdentity;
    });
}

QString OutboxStore::itemDirectory(const QString& id) const {
    return root_ + QLatin1Char('/') + id;
}

// MARK: spooling

void OutboxStore::resume(bool monitorReachability) {
    queue_.async([self = shared_from_this()] { self->rescan(); });
    if (monitorReachability) startMonitor();
}

QString OutboxStore::spool(SpoolItem item, SpoolCompletion completion) {
    const QString id = ClientRef::generate();
    queue_.async([self = shared_from_this(), id, item = std::move(item),
                  completion = std::move(completion)] {
        QString error;
        if (self->writeSpool(id, item, &error)) {
            if (completion) onMain([self, id, completion] { completion(id, std::nullopt); });
            self->processNext();
            return;
        }
        files::removeTree(self->itemDirectory(id), nullptr);
        if (completion) onMain([self, id, completion, error] { completion(id, error); });
    });
    return id;
}

bool OutboxStore::writeSpool(const QString& id, const SpoolItem& item, QString* error) {
    const QString directory = itemDirectory(id);
    if (!files::makePrivateDirectory(directory, error)) return false;

    const OutboxRecord record = OutboxRecord::make(item, id, env_.clock->now());
    for (const OutboxRecord::PartFile& file : record.files)
        if (!writeDurably(directory + QLatin1Char('/') + file.name, file.bytes, error))
            return false;
    // The part files' names too must be on disk before a payload that lists them.
    if (!record.files.isEmpty() && !syncFolder(directory, error)) return false;
    const QByteArray encoded = record.payload.encode();
    if (!writeDurably(directory + QLatin1Char('/') + payloadFile, encoded, error) ||
        !syncFolder(directory, error) || !syncFolder(root_, error))
        return false;

    entries_.push_back(Entry{record.payload, directory, record.sizeBytes + encoded.size(), 0, false,
                             std::nullopt});
    if (item.kind == QLatin1String(frameKind)) pruneFrames();
    publish();
    return true;
}

void OutboxStore::rescan() {
    QString error;
    FolderStream root;
    if (files::makePrivateDirectory(root_, &error)) {
        root.reset(::opendir(QFile::encodeName(root_).constData()));
        if (!root) error = QStringLiteral("could not list %1").arg(root_);
    }
    if (!root) {
        lastError_ = QStringLiteral("outbox rescan failed: ") + error;
        publish();
        processNext();
        return;
    }

    // One pass over the root and one over each item folder: the payload is read and the
    // files sized as the listings go, with no stat of what a listing already told.
    const int rootFd = ::dirfd(root.get());
    std::vector<Entry> found;
    QStringList unreadable; // moved out once the listing is done, in listing order
    while (const dirent* item = ::readdir(root.get())) {
        if (isDotOrDotDot(item->d_name)) continue;
        const QString name = QFile::decodeName(item->d_name);
        if (name == failedFolder) continue;
        // A folder we wrote; plain files and links are not ours to touch.
        if (!isFolder(rootFd, item->d_name, item->d_type)) continue;

        const ScannedFolder folder = scanFolder(rootFd, item->d_name);
        std::optional<OutboxPayload> payload;
        if (folder.payload) payload = OutboxPayload::decode(*folder.payload);
        if (!payload || !ClientRef::isValid(payload->clientRef)) {
            unreadable.append(name);
            continue;
        }
        found.push_back(Entry{std::move(*payload), root_ + QLatin1Char('/') + name, folder.size, 0,
                              false, std::nullopt});
    }
    root.reset();
    for (const QString& name : unreadable)
        quarantine(root_ + QLatin1Char('/') + name,
                   QStringLiteral("unreadable spool item ") + name);

    std::stable_sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        return a.payload.createdAt < b.payload.createdAt;
    });
    entries_ = std::move(found);
    publish();
    processNext();
}

void OutboxStore::quarantine(const QString& directory, const QString& reason) {
    lastError_ = reason;
    const QString failed = root_ + QLatin1Char('/') + failedFolder;
    QString error;
    if (!files::makePrivateDirectory(failed, &error)) {
        lastError_ = reason + QStringLiteral("; quarantine failed: ") + error;
        return;
    }
    const QString destination = failed + QLatin1Char('/') + QFileInfo(directory).fileName();
    files::removeTree(destination, nullptr);
    if (!QDir().rename(directory, destination)) {
        lastError_ = reason + QStringLiteral("; quarantine failed: could not move %1 to %2")
                                  .arg(directory, destination);
    }
}

OutboxStore::Snapshot OutboxStore::snapshot() const {
    Snapshot snapshot;
    queue_.sync([&] {
        for (const Entry& entry : entries_) {
            snapshot.pendingCount += 1;
            snapshot.pendingBytes += entry.sizeBytes;
            if (entry.isFrame()) {
                snapshot.frameCount += 1;
                snapshot.frameBytes += entry.sizeBytes;
            } else {
                snapshot.items.append(ItemState{entry.id(), entry.payload.kind,
                                                entry.payload.createdAt, entry.sizeBytes,
                                                entry.attempts, entry.nextRetry});
            }
        }
        snapshot.lastError = lastError_;
    });
    return snapshot;
}

void OutboxStore::publish() {
    onMain([self = shared_from_this()] {
        if (self->onChange) self->onChange();
    });
}

void OutboxStore::emitEvent(Event event) {
    onMain([self = shared_from_this(), event = std::move(event)] {
        if (self->onEvent) self->onEvent(event);
    });
}

// MARK: scheduling

void OutboxStore::processNext() {
    if (uploading_) return;
    const std::shared_ptr<OutboxUploading> uploader = uploader_.lock();
    if (!uploader) return;

    std::optional<size_t> index;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].waitingRetry && !entries_[i].isFrame()) {
            index = i;
            break;
        }
    }
    if (!index) {
        if (framesHeld_ || framesPaused_ > 0) return;
        index = nextFrame();
        if (!index) return;
    }

    const Entry& entry = entries_[*index];
    uploading_ = true;
    inFlightID_ = entry.id();
    const OutboxItemHandle handle{entry.id(), entry.payload, entry.directory};
    uploader->upload(handle, [weak = weak_from_this(), id = handle.id](UploadOutcome outcome) {
        const auto self = weak.lock();
        if (!self) return;
        self->queue_.async([weak, id, outcome = std::move(outcome)] {
            if (const auto self = weak.lock()) self->finish(id, outcome);
        });
    });
}

std::optional<size_t> OutboxStore::nextFrame() {
    if (frameIdentity_) {
        const RewindIdentity identity = frameIdentity_();
        const auto key = identity.ownerKey();
        if (!key) return std::nullopt;
        // Frames taken under another account never go up under this one.
        const int removed =
            removeFrames([&](const OutboxPayload& payload) { return payload.owner != key; });
        if (removed > 0) publish();
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].waitingRetry) return i;
    return std::nullopt;
}

void OutboxStore::finish(const QString& id, const UploadOutcome& outcome) {
    uploading_ = false;
    inFlightID_.reset();

    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.id() == id; });
    if (it == entries_.end()) {
        processNext();
        return;
    }
    const bool frame = it->isFrame();

    if (const auto* success = std::get_if<UploadOutcome::Success>(&outcome.value)) {
        QString error;
        if (files::removeTree(it->directory, &error))
            lastError_.reset();
        else
            lastError_ = QStringLiteral("could not remove spooled item ") + id +
                         QStringLiteral(": ") + error;
        entries_.erase(it);
        if (!frame)
            emitEvent({Event::Uploaded{id, success->deduped, success->response}});
        else if (isForgottenAck(success->response))
            emitEvent({Event::FrameForgotten{id}});
        else
            emitEvent({Event::FrameUploaded{id}});
    } else if (const auto* permanent = std::get_if<UploadOutcome::Permanent>(&outcome.value)) {
        const QString directory = it->directory;
        entries_.erase(it);
        if (!frame) {
            quarantine(directory, permanent->reason);
            emitEvent({Event::Quarantined{id, permanent->reason}});
        } else {
            files::removeTree(directory, nullptr);
            lastError_ = permanent->reason;
            emitEvent({Event::FrameDropped{id, permanent->reason}});
        }
    } else if (const auto* transient = std::get_if<UploadOutcome::Transient>(&outcome.value)) {
        it->attempts += 1;
        it->waitingRetry = true;
        const double delay = retryDelay(it->attempts, *env_.random);
        it->nextRetry = env_.clock->now().addMSecs(static_cast<qint64>(std::llround(delay * 1000)));
        lastError_ = transient->reason;
        if (frame)
            framesHeld_ = true;
        else if (it->attempts == 1)
            emitEvent({Event::Buffered{id, transient->reason}});

        auto work = [weak = weak_from_this(), id] {
            if (const auto self = weak.lock())
                self->queue_.async([weak, id] {
                    if (const auto self = weak.lock()) self->retryReady(id);
                });
        };
        if (env_.schedule)
            env_.schedule(delay, std::move(work));
        else
            runOnGlobalQueueAfter(delay, std::move(work));
    }
    publish();
    processNext();
}

double OutboxStore::retryDelay(qint64 attempts, RandomSource& random) {
    const qint64 exponent = std::clamp<qint64>(attempts, 1, 16);
    const double base = std::min(std::pow(2.0, static_cast<double>(exponent)), 300.0);
    return base + random.uniform(0, 0.25 * base);
}

bool OutboxStore::isForgottenAck(const std::optional<QByteArray>& response) {
    if (!response) return false;
    const auto object = parseJsonObject(*response);
    if (!object) return false;
    const QJsonValue forgotten = object->value(QStringLiteral("forgotten"));
    return forgotten.isBool() && forgotten.toBool();
}

void OutboxStore::retryReady(const QString& id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.id() == id; });
    if (it == entries_.end()) {
        framesHeld_ = false;
        processNext();
        return;
    }
    it->waitingRetry = false;
    it->nextRetry.reset();
    if (it->isFrame()) framesHeld_ = false;
    publish();
    processNext();
}

void OutboxStore::retryAll() {
    for (Entry& entry : entries_) {
        entry.waitingRetry = false;
        entry.nextRetry.reset();
    }
    framesHeld_ = false;
    publish();
    processNext();
}

void OutboxStore::retryNow() {
    queue_.async([self = shared_from_this()] { self->retryAll(); });
}

void OutboxStore::kick() {
    queue_.async([self = shared_from_this()] { self->processNext(); });
}

void OutboxStore::pauseFrames() {
    queue_.async([self = shared_from_this()] { self->framesPaused_ += 1; });
}

void OutboxStore::resumeFrames() {
    queue_.async([self = shared_from_this()] {
        self->framesPaused_ = std::max<qint64>(self->framesPaused_ - 1, 0);
        self->processNext();
    });
}

void OutboxStore::pruneFrames() {
    qint64 frames = std::count_if(entries_.begin(), entries_.end(),
                                  [](const Entry& entry) { return entry.isFrame(); });
    qint64 excess = frames - frameCap_;
    if (excess < 1) return;
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& entry : entries_) {
        if (excess > 0 && entry.isFrame() && entry.id() != inFlightID_) {
            files::removeTree(entry.directory, nullptr);
            --excess;
            continue;
        }
        kept.push_back(std::move(entry));
    }
    entries_ = std::move(kept);
}

int OutboxStore::removeFrames(const std::function<bool(const OutboxPayload&)>& predicate) {
    int removed = 0;
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& entry : entries_) {
        if (entry.isFrame() && entry.id() != inFlightID_ && predicate(entry.payload)) {
            files::removeTree(entry.directory, nullptr);
            ++removed;
            continue;
        }
        kept.push_back(std::move(entry));
    }
    entries_ = std::move(kept);
    return removed;
}

void OutboxStore::dropFrames(const QDateTime& from, const QDateTime& to,
                             std::function<void(int count)> completion) {
    queue_.async([self = shared_from_this(), from, to, completion = std::move(completion)] {
        const int count = self->removeFrames([&](const OutboxPayload& payload) {
            return from <= payload.createdAt && payload.createdAt <= to;
        });
        self->publish();
        if (completion) onMain([self, completion, count] { completion(count); });
    });
}

void OutboxStore::dropFrames(std::optional<QString> notOwnedBy,
                             std::function<void(int count)> completion) {
    queue_.async([self = shared_from_this(), owner = std::move(notOwnedBy),
                  completion = std::move(completion)] {
        const int count = self->removeFrames(
            [&](const OutboxPayload& payload) { return !owner || payload.owner != owner; });
        self->publish();
        if (completion) onMain([self, completion, count] { completion(count); });
    });
}

void OutboxStore::startMonitor() {
    if (!env_.makeMonitor) return;
    monitor_ = env_.makeMonitor();
    if (!monitor_) return;
    monitor_->start([weak = weak_from_this()](bool usable) {
        if (!usable) return;
        if (const auto self = weak.lock()) self->retryNow();
    });
}

} // namespace razu
