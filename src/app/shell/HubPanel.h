#pragma once

#include "app/shell/StatusPanel.h"

#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <utility>

class QMimeData;

namespace razu {

// The panel that shows the hub. Two rules come on top of the status panel's: it never
// closes while something is dragged over it, and a close asked for while the left mouse
// button is held waits until the button is released (the desktop gives no global mouse
// events, so the button is polled while a close waits). Everything dragged over it is
// offered to the drop intake, whichever of its controls is under the pointer.
//
// A click elsewhere closes the panel by taking the focus from it. A drag from another
// program takes the focus first (the press that starts it), so when such a drag ends over
// the panel or leaves it, the panel asks for the focus back once the button is up: the
// next click elsewhere then closes it again.
class HubPanel : public StatusPanel {
    Q_OBJECT
public:
    // How often the mouse button is read while a close waits for its release.
    static constexpr int kDeferPollMs = 40;

    explicit HubPanel(QWidget* content, platform::WindowManager* windowManager = nullptr);
    ~HubPanel() override;

    // Escape: true when the content used it (clearing a palette, say); the panel then
    // stays. Otherwise Escape closes the panel.
    std::function<bool()> onCancel;
    // True when a drag the intake can read enters the panel, false when it leaves or drops.
    std::function<void(bool targeted)> onTargeted;
    // The dropped file URLs and texts; the result tells the drag source whether the drop
    // was taken.
    std::function<bool(const QList<QUrl>& files, const QStringList& texts)> onDrop;

    // Not shown: only a waiting close is dropped. A drag over the panel: nothing happens.
    // Left button held: the close waits for its release. Otherwise: closed at once.
    void requestClose() override;
    // Drops a waiting close.
    void cancelDeferredClose();

    bool dragOver() const { return dragOver_; }
    bool closeDeferred() const { return deferPoll_.isActive(); }
    // The drag is over but the button still held: the panel waits to take the focus back.
    bool refocusWaiting() const { return refocusPoll_.isActive(); }

    // What a drop carries: local files when every URL is one, else its plain text, else
    // the URLs written out as text; nothing when none of these is there.
    static std::pair<QList<QUrl>, QStringList> readDrop(const QMimeData* data);

protected:
    void cancel() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool leftButtonHeld() const;
    void pollDeferred();
    void setDragOver(bool over);
    // After a drag: takes the focus back once the button is up, when another window has it.
    void refocusAfterDrag();
    void pollRefocus();

    bool dragOver_ = false;
    QTimer deferPoll_;
    QTimer refocusPoll_;
};

} // namespace razu
