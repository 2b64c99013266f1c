#include "app/shell/CaptureSnaps.h"

#include "app/service/RazuClient.h"
#include "app/shell/CaptureContextReader.h"
#include "app/shell/Notifier.h"
#include "core/base/Defaults.h"
#include "core/base/MainQueue.h"
#include "core/base/SerialQueue.h"
#include "core/shell/SnapRules.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QThreadPool>

#include <atomic>

namespace razu {

namespace {

// Twice the toast's picture, for screens at double density.
constexpr int thumbnailWidth = 192;
constexpr int thumbnailHeight = 120;
// How long the end waits for the waiting snap's thread after stopping its selection.
constexpr unsigned long threadWaitMs = 5000;

std::optional<QByteArray> encodePNG(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

} // namespace

struct CaptureSnaps::Shared {
    Dependencies deps;
    Defaults& defaults;
    // Set when the snaps go away: open selections stop.
    std::atomic<bool> abandon{false};
    // The kind of the area or screen snap under way, and whether a refusal was told while
    // it runs. Main thread.
    std::optional<QString> running;
    bool toldBusy = false;

    explicit Shared(Dependencies dependencies)
        : deps(std::move(dependencies))
        , defaults(deps.defaults ? *deps.defaults : Defaults::standard()) {}

    void error(const QString& text) const {
        if (deps.notifier) deps.notifier->error(text);
    }

    std::optional<QString> optedInEvent() const {
        return deps.context ? deps.context->optedInEvent(defaults) : std::nullopt;
    }

    // The completion that shows the toast when the capture has landed. Runs on the main
    // queue; does nothing once the snaps are gone.
    static std::function<void(const Landed&)>
    toastWhenLanded(std::weak_ptr<Shared> weak, QImage thumbnail, QPointer<QScreen> screen) {
        return [weak = std::move(weak), thumbnail = std::move(thumbnail),
                screen = std::move(screen)](const Landed& landed) {
            const auto self = weak.lock();
            if (!self || !self->deps.toast) return;
            self->deps.toast(thumbnail, landed, screen.data());
        };
    }

    // Hands one capture to the upload client, when it is still there.
    static void handOver(const std::weak_ptr<RazuClient>& weakClient, const QString& kind,
                         SpoolPart part, std::optional<CaptureContext> context,
                         std::function<void(const Landed&)> onDone) {
        const auto client = weakClient.lock();
        if (!client) return;
        client->razu(kind, {std::move(part)}, std::move(context), std::nullopt, std::nullopt, {},
                     std::move(onDone));
    }
};

namespace {

// Marks the end of the area or screen snap under way when the work off the main thread
// ends, however it ends: after its hand-over, which it queues on the main thread first.
class SnapEnds {
public:
    explicit SnapEnds(std::weak_ptr<CaptureSnaps::Shared> shared)
        : shared_(std::move(shared)) {}
    ~SnapEnds();
    SnapEnds(const SnapEnds&) = delete;
    SnapEnds& operator=(const SnapEnds&) = delete;

private:
    std::weak_ptr<CaptureSnaps::Shared> shared_;
};

SnapEnds::~SnapEnds() {
    onMain([weak = std::move(shared_)] {
        if (const auto self = weak.lock()) self->running.reset();
    });
}

} // namespace

CaptureSnaps::CaptureSnaps(Dependencies dependencies)
    : shared_(std::make_shared<Shared>(std::move(dependencies)))
    , waiting_(std::make_unique<QThreadPool>()) {
    waiting_->setMaxThreadCount(1);
    waiting_->setObjectName(QStringLiteral("brisquel.razu.snap"));
}

CaptureSnaps::~CaptureSnaps() {
    shared_->abandon = true;
    // A thread that does not end in time keeps running on its own, with its pool.
    if (!waiting_->waitForDone(int(threadWaitMs))) (void)waiting_.release();
}

bool CaptureSnaps::busy() const {
    RAZU_ASSERT_MAIN_THREAD();
    return shared_->running.has_value();
}

bool CaptureSnaps::begin(const QString& kind) {
    RAZU_ASSERT_MAIN_THREAD();
    Shared& shared = *shared_;
    if (!shared.running) {
        shared.running = kind;
        shared.toldBusy = false;
        return true;
    }
    // The same snap again (a chord pressed twice, the launcher asked again): the selection
    // or the desktop's dialog the user sees is the one that answers it.
    if (*shared.running == kind) return false;
    if (!shared.toldBusy) {
        shared.toldBusy = true;
        shared.error(SnapRules::busyText);
    }
    return false;
}

QScreen* CaptureSnaps::screenUnderMouse() {
    RAZU_ASSERT_MAIN_THREAD();
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

QScreen* CaptureSnaps::screenShowing(const QRect& bounds) {
    RAZU_ASSERT_MAIN_THREAD();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Qt keeps a screen's top left corner in window-server pixels even when it scales the
    // screen's size.
    for (QScreen* screen : screens)
        if (screen->geometry().topLeft() == bounds.topLeft()) return screen;
    for (QScreen* screen : screens)
        if (screen->geometry().contains(bounds.center())) return screen;
    return nullptr;
}

QImage CaptureSnaps::thumbnail(const QImage& image) {
    if (image.isNull()) return {};
    if (image.width() <= thumbnailWidth && image.height() <= thumbnailHeight) return image;
    return image.scaled(thumbnailWidth, thumbnailHeight, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

void CaptureSnaps::area() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!begin(SnapRules::areaKind)) return;
    // Read now, before the selection tool takes the pointer and the focus.
    CaptureContext context =
        shared_->deps.context ? shared_->deps.context->appWindow() : CaptureContext{};
    std::weak_ptr<RazuClient> client = shared_->deps.client ? shared_->deps.client() : nullptr;

    // The selection waits for the user, for as long as the user takes: the snaps' own
    // thread rather than one of the shared pool's.
    waiting_->start([weak = std::weak_ptr<Shared>(shared_), client, context]() mutable {
        const SnapEnds ends(weak);
        const auto self = weak.lock();
        if (!self) return;
        context.event = self->optedInEvent();
        if (!self->deps.selector && !self->deps.desktopShot) {
            self->error(
                SnapRules::selectionFailedText(QStringLiteral("there is no area selection tool")));
            return;
        }
        const AreaSelection::Outcome outcome =
            self->deps.desktopShot ? self->deps.desktopShot->take(true, self->abandon)
                                   : self->deps.selector->select(self->abandon);
        if (const auto* failed = std::get_if<AreaSelection::Failed>(&outcome)) {
            self->error(SnapRules::selectionFailedText(failed->reason));
            return;
        }
        const auto* png = std::get_if<QByteArray>(&outcome);
        if (!png || self->abandon) return; // cancelled: nothing to tell
        QImage picture = thumbnail(QImage::fromData(*png, "PNG"));
        // The toast goes where the pointer is now, when the selection has ended.
        onMain([weak, client, context, png = *png, picture = std::move(picture)] {
            const QPointer<QScreen> screen = screenUnderMouse();
            Shared::handOver(client, SnapRules::areaKind, SnapRules::pngPart(png), context,
                             Shared::toastWhenLanded(weak, picture, screen));
        });
    });
}

void CaptureSnaps::screen() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!begin(SnapRules::screenKind)) return;
    if (shared_->deps.desktopShot) {
        screenFromDesktop();
        return;
    }
    const auto& lookups = shared_->deps.lookups;
    const quint32 display = lookups ? lookups->focusedDisplayID() : 0;
    QRect bounds;
    if (display != 0) {
        for (const platform::DisplayInfo& info : lookups->displays())
            if (info.id == display) bounds = info.bounds;
    }
    const QPointer<QScreen> screen = bounds.isEmpty() ? nullptr : screenShowing(bounds);
    CaptureContext context =
        shared_->deps.context ? shared_->deps.context->appWindow() : CaptureContext{};
    std::weak_ptr<RazuClient> client = shared_->deps.client ? shared_->deps.client() : nullptr;

    runOnGlobalQueue(
        [weak = std::weak_ptr<Shared>(shared_), client, context, bounds, screen]() mutable {
            const SnapEnds ends(weak);
            const auto self = weak.lock();
            if (!self) return;
            context.event = self->optedInEvent();
            const auto& grabber = self->deps.grabber;
            if (grabber) {
                if (const auto reason = grabber->unavailableReason()) {
                    self->error(*reason);
                    return;
                }
            }
            const QImage image = grabber && !bounds.isEmpty() ? grabber->grab(bounds) : QImage();
            if (image.isNull()) {
                self->error(SnapRules::screenEmptyText);
                return;
            }
            const std::optional<QByteArray> png = encodePNG(image);
            if (!png) {
                self->error(SnapRules::encodeFailedText);
                return;
            }
            Shared::handOver(client, SnapRules::screenKind, SnapRules::pngPart(*png), context,
                             Shared::toastWhenLanded(weak, thumbnail(image), screen));
        });
}

void CaptureSnaps::screenFromDesktop() {
    // The desktop gives the whole screen as it sees it; the toast shows where the pointer is.
    const QPointer<QScreen> screen = screenUnderMouse();
    CaptureContext context =
        shared_->deps.context ? shared_->deps.context->appWindow() : CaptureContext{};
    std::weak_ptr<RazuClient> client = shared_->deps.client ? shared_->deps.client() : nullptr;
    // The desktop may ask the user first: the snaps' own thread, as for the area.
    waiting_->start([weak = std::weak_ptr<Shared>(shared_), client, context, screen]() mutable {
        const SnapEnds ends(weak);
        const auto self = weak.lock();
        if (!self) return;
        context.event = self->optedInEvent();
        const AreaSelection::Outcome outcome = self->deps.desktopShot->take(false, self->abandon);
        if (const auto* failed = std::get_if<AreaSelection::Failed>(&outcome)) {
            self->error(SnapRules::selectionFailedText(failed->reason));
            return;
        }
        const auto* png = std::get_if<QByteArray>(&outcome);
        if (!png || self->abandon) return; // the user said no to the desktop's question
        const QImage image = QImage::fromData(*png, "PNG");
        if (image.isNull()) {
            self->error(SnapRules::screenEmptyText);
            return;
        }
        Shared::handOver(client, SnapRules::screenKind, SnapRules::pngPart(*png), context,
                         Shared::toastWhenLanded(weak, thumbnail(image), screen));
    });
}

void CaptureSnaps::clipboard() {
    RAZU_ASSERT_MAIN_THREAD();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QImage image;
    std::optional<QByteArray> png;
    std::optional<QString> text;
    if (mime && mime->hasImage()) {
        image = qvariant_cast<QImage>(mime->imageData());
        // An image that cannot be converted falls through to the text.
        if (!image.isNull()) png = encodePNG(image);
        if (!png) image = QImage();
    }
    if (mime && mime->hasText()) text = mime->text();
    const QPointer<QScreen> screen = screenUnderMouse();
    std::optional<CaptureContext> context =
        shared_->deps.context ? shared_->deps.context->optInContext(shared_->defaults)
                              : std::nullopt;

    std::variant<SpoolPart, QString> decision = SnapRules::clipboardPart(png, text);
    if (const auto* message = std::get_if<QString>(&decision)) {
        shared_->error(*message);
        return;
    }
    std::weak_ptr<RazuClient> client = shared_->deps.client ? shared_->deps.client() : nullptr;
    Shared::handOver(client, SnapRules::clipboardKind, std::get<SpoolPart>(std::move(decision)),
                     std::move(context),
                     Shared::toastWhenLanded(shared_, thumbnail(image), screen));
}

} // namespace razu
