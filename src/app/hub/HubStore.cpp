#include "app/hub/HubStore.h"

#include "app/hub/HubNetwork.h"
#include "app/service/Account.h"
#include "core/base/Defaults.h"
#include "core/base/MainQueue.h"
#include "core/base/SerialQueue.h"

#include <QBuffer>
#include <QHostInfo>
#include <QImageReader>
#include <QPointer>

namespace razu {
namespace {

HubStoreCore::AccountAccess accessTo(const std::shared_ptr<Account>& account) {
    HubStoreCore::AccountAccess access;
    access.token = [account] { return account->tokenState().token; };
    access.statusLine = [account] { return account->statusLine(); };
    access.baseURL = [account] { return account->baseURL(); };
    access.origin = [account] { return account->origin(); };
    access.invalidateToken = [account] { account->invalidateToken(); };
    return access;
}

HubStoreCore::Environment environmentOf(const HubStore::Dependencies& deps) {
    HubStoreCore::Environment env;
    env.clock = deps.clock;
    env.scheduler = deps.scheduler;
    env.calendar = deps.calendar;
    env.hostName =
        TrayState::normHost(deps.hostName.isEmpty() ? QHostInfo::localHostName() : deps.hostName);
    env.defaults = deps.defaults ? deps.defaults : &Defaults::standard();
    env.timeoutSeconds = deps.timeoutSeconds;
    env.liveTimeoutSeconds = deps.liveTimeoutSeconds;
    return env;
}

std::optional<QImage> decodeThumbnail(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file can claim an enormous picture; the reader refuses beyond this.
    reader.setAllocationLimit(HubStore::thumbnailAllocationLimitMB);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

} // namespace

HubStore::HubStore(std::shared_ptr<Account> account, std::shared_ptr<OutboxStore> outbox,
                   CaptureHints hints)
    : HubStore(std::move(account), std::move(outbox), std::move(hints), Dependencies{}) {}

HubStore::HubStore(std::shared_ptr<Account> account, std::shared_ptr<OutboxStore> outbox,
                   CaptureHints hints, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , HubStoreCore(accessTo(account), std::make_unique<HubNetwork>(), outbox->snapshot(),
                   std::move(hints), environmentOf(dependencies))
    , account_(std::move(account))
    , outbox_(std::move(outbox))
    , thumbs_(dependencies.thumbnailCacheBytes) {}

HubStore::~HubStore() = default;

void HubStore::thumbnail(const QUrl& face,
                         std::function<void(const std::optional<QImage>&)> completion) {
    RAZU_ASSERT_MAIN_THREAD();
    const QString key = face.toString(QUrl::FullyEncoded);
    if (const QImage* cached = thumbs_.object(key)) {
        completion(*cached);
        return;
    }
    const std::optional<HubRequest> request = thumbnailRequest(face);
    if (!request) {
        completion(std::nullopt);
        return;
    }
    // The reply arrives on the main thread; the picture is decoded on the global queue, so a
    // large one cannot stall the panel, and only the result comes back here.
    transport().send(
        *request, [store = QPointer<HubStore>(this), key,
                   completion = std::move(completion)](const HubResponse& response) mutable {
            if (response.status != 200 || response.body.isEmpty()) {
                completion(std::nullopt);
                return;
            }
            // The callback only moves through the worker: it is called and dropped on the main
            // thread, where whatever it holds belongs.
            runOnGlobalQueue([store, key, completion = std::move(completion),
                              body = response.body]() mutable {
                std::optional<QImage> image = decodeThumbnail(body);
                onMain([store, key, completion = std::move(completion), image = std::move(image)] {
                    // A store that went away in the meantime keeps nothing and calls nobody.
                    if (!store) return;
                    if (image) store->thumbs_.insert(key, new QImage(*image), image->sizeInBytes());
                    completion(image);
                });
            });
        });
}

} // namespace razu
