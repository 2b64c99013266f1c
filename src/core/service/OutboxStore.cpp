#include "core/service/OutboxStore.h"

#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/base/MainQueue.h"
#include "core/service/ClientRef.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace razu {
namespace {

const QString failedFolder = QStringLiteral("failed");
const QString payloadFile = QStringLiteral("payload.json");

// The extension of a file name as a path-extension rule gives it: the text after the
// last dot of the last component, none for a name without a dot or starting with one.
QString pathExtension(const QString& filename) {
    const QString name = filename.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return {};
    return name.mid(dot + 1);
}

} // namespace

std::shared_ptr<OutboxStore> OutboxStore::create(const QString& directory, Environment environment,
                                                 qint64 frameCap) {
    return std::shared_ptr<OutboxStore>(
        new OutboxStore(directory, std::move(environment), frameCap));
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

    OutboxPayload payload;
    qint64 size = 0;
    int number = 0;
    for (const SpoolPart& spoolPart : item.parts) {
        OutboxPayload::Part part;
        const QByteArray* bytes = nullptr;
        if (const auto* image = std::get_if<SpoolPart::Image>(&spoolPart.value)) {
            ++number;
            const QString name = QStringLiteral("part-%1.%2").arg(number).arg(image->fileExtension);
            part = {QStringLiteral("image"), name,
                    QStringLiteral("razu-%1.%2").arg(number).arg(image->fileExtension),
                    image->contentType, std::nullopt};
            bytes = &image->bytes;
        } else if (const auto* file = std::get_if<SpoolPart::File>(&spoolPart.value)) {
            ++number;
            const QString extension = pathExtension(file->filename);
            QString name = QStringLiteral("part-%1").arg(number);
            if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
            part = {QStringLiteral("file"), name, file->filename, file->contentType, std::nullopt};
            bytes = &file->bytes;
        } else if (const auto* text = std::get_if<SpoolPart::Text>(&spoolPart.value)) {
            part = {QStringLiteral("text"), std::nullopt, std::nullopt, std::nullopt, text->text};
            size += text->text.toUtf8().size();
        } else if (const auto* todo = std::get_if<SpoolPart::Todo>(&spoolPart.value)) {
            part = {QStringLiteral("todo"), std::nullopt, std::nullopt, std::nullopt, todo->text};
            size += todo->text.toUtf8().size();
        }
        if (bytes) {
            if (!files::writePrivateFile(directory + QLatin1Char('/') + *part.file, *bytes, error))
                return false;
            size += bytes->size();
        }
        payload.parts.append(part);
    }

    payload.kind = item.kind;
    payload.createdAt = env_.clock->now();
    payload.clientRef = id;
    payload.actor = item.actor;
    payload.context = item.context;
    payload.type = item.type;
    payload.fields = item.fields;
    payload.owner = item.owner;
    if (item.fields)
        for (const QString& value : *item.fields)
            size += value.toUtf8().size();

    const QByteArray encoded = payload.encode();
    if (!files::writePrivateFile(directory + QLatin1Char('/') + payloadFile, encoded, error))
        return false;
    size += encoded.size();

    entries_.push_back(Entry{std::move(payload), directory, size, 0, false, std::nullopt});
    if (item.kind == QLatin1String(frameKind)) pruneFrames();
    publish();
    return true;
}

void OutboxStore::rescan() {
    QString error;
    QDir root(root_);
    QFileInfoList listing;
    bool listed = files::makePrivateDirectory(root_, &error);
    if (listed) {
        if (!root.isReadable()) {
            error = QStringLiteral("could not list %1").arg(root_);
            listed = false;
        } else {
            listing = root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                             QDir::NoDotAndDotDot,
                                         QDir::NoSort);
        }
    }
    if (!listed) {
        lastError_ = QStringLiteral("outbox rescan failed: ") + error;
        publish();
        processNext();
        return;
    }

    std::vector<Entry> found;
    for (const QFileInfo& info : listing) {
        const QString name = info.fileName();
        if (name == failedFolder) continue;
        // A folder we wrote; plain files and links are not ours to touch.
        if (info.isSymLink() || !info.isDir()) continue;
        const QString directory = info.absoluteFilePath();

        std::optional<OutboxPayload> payload;
        if (const auto bytes = files::readFile(directory + QLatin1Char('/') + payloadFile))
            payload = OutboxPayload::decode(*bytes);
        if (!payload || !ClientRef::isValid(payload->clientRef)) {
            quarantine(directory, QStringLiteral("unreadable spool item ") + name);
            continue;
        }
        found.push_back(Entry{std::move(*payload), directory, directorySize(directory), 0, false,
                              std::nullopt});
    }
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

qint64 OutboxStore::directorySize(const QString& directory) {
    qint64 total = 0;
    const QFileInfoList listing = QDir(directory).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : listing)
        if (!info.isDir()) total += info.size();
    return total;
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
