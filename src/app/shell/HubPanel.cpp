#include "app/shell/HubPanel.h"

#include "platform/WindowManager.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>

#include <algorithm>

namespace razu {

namespace {

bool readable(const QMimeData* data) {
    return data && (data->hasUrls() || data->hasText());
}

void acceptCopy(QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else
        event->setDropAction(event->proposedAction());
    event->accept();
}

} // namespace

HubPanel::HubPanel(QWidget* content, platform::WindowManager* windowManager)
    : StatusPanel(content, windowManager) {
    setAcceptDrops(true);
    deferPoll_.setInterval(kDeferPollMs);
    connect(&deferPoll_, &QTimer::timeout, this, &HubPanel::pollDeferred);
    refocusPoll_.setInterval(kDeferPollMs);
    connect(&refocusPoll_, &QTimer::timeout, this, &HubPanel::pollRefocus);
    // Drags are taken at the window, before any control under the pointer (a text field
    // would take a dragged text for itself): the whole panel is one drop target.
    winId();
    windowHandle()->installEventFilter(this);
}

HubPanel::~HubPanel() = default;

void HubPanel::requestClose() {
    if (!isOpen()) {
        cancelDeferredClose();
        return;
    }
    if (dragOver_) return;
    if (leftButtonHeld()) {
        if (!deferPoll_.isActive()) deferPoll_.start();
        return;
    }
    cancelDeferredClose();
    closePanel();
}

void HubPanel::cancelDeferredClose() {
    deferPoll_.stop();
}

std::pair<QList<QUrl>, QStringList> HubPanel::readDrop(const QMimeData* data) {
    if (!data) return {};
    const QList<QUrl> urls = data->urls();
    if (!urls.isEmpty() &&
        std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        return {urls, {}};
    // Asked of the format itself: hasText() also says yes for URLs alone.
    if (data->hasFormat(QStringLiteral("text/plain"))) return {{}, {data->text()}};
    QStringList texts;
    for (const QUrl& url : urls)
        if (url.isValid()) texts << url.toString(QUrl::FullyEncoded);
    return {{}, texts};
}

void HubPanel::cancel() {
    if (onCancel && onCancel()) return;
    StatusPanel::cancel();
}

bool HubPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != windowHandle()) return StatusPanel::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (!readable(enter->mimeData())) {
            enter->ignore();
            return true;
        }
        acceptCopy(enter);
        setDragOver(true);
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (dragOver_)
            acceptCopy(move);
        else
            move->ignore();
        return true;
    }
    case QEvent::DragLeave:
        setDragOver(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const auto [files, texts] = readDrop(drop->mimeData());
        const bool taken = onDrop ? onDrop(files, texts) : false;
        if (taken)
            acceptCopy(drop);
        else
            drop->ignore();
        setDragOver(false);
        return true;
    }
    default:
        return StatusPanel::eventFilter(watched, event);
    }
}

bool HubPanel::leftButtonHeld() const {
    if (platform::WindowManager* manager = windowManager()) return manager->leftButtonHeld();
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

void HubPanel::pollDeferred() {
    if (leftButtonHeld() || dragOver_) return;
    cancelDeferredClose();
    closePanel();
}

void HubPanel::setDragOver(bool over) {
    if (over == dragOver_) return;
    dragOver_ = over;
    if (over) {
        // A drag coming in keeps the panel: a close that waited for the button is dropped.
        cancelDeferredClose();
        refocusPoll_.stop();
    } else {
        refocusAfterDrag();
    }
    if (onTargeted) onTargeted(over);
}

void HubPanel::refocusAfterDrag() {
    // With the focus still here, the next click elsewhere takes it away as usual.
    if (!isOpen() || isActiveWindow()) return;
    // Not in the middle of a drag that goes on elsewhere: that would pull the focus away
    // from under the user's hand.
    if (leftButtonHeld()) {
        refocusPoll_.start();
        return;
    }
    refocusPoll_.stop();
    raise();
    if (platform::WindowManager* manager = windowManager())
        manager->activate(quint32(winId()));
    else
        activateWindow();
}

void HubPanel::pollRefocus() {
    if (dragOver_ || !isOpen()) {
        refocusPoll_.stop();
        return;
    }
    if (!leftButtonHeld()) refocusAfterDrag();
}

} // namespace razu
