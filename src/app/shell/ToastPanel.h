#pragma once

#include "core/base/Defaults.h"
#include "core/base/Time.h"
#include "platform/WindowManager.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QPushButton;
class QScreen;
class QWidget;

namespace razu {

class Notifier;
class RazuClient;

// The small card that slides into a corner of the screen when a snap has landed: the
// capture's thumbnail, "Snapped" with the time, the entry's title, and a button that opens
// a one-line field for a note on the landed card. It lingers for the user's "toastSeconds"
// and fades out; with a linger time of zero or less a notification stands in for it.
// The window is built on the first toast and reused for every later one. Main thread only.
class ToastPanel : public QObject {
    Q_OBJECT
public:
    // Posts a note on a card; the completion gets true when the service took it.
    using NoteFunction = std::function<void(qint64 cardID, const QString& text,
                                            std::function<void(bool)> completion)>;

    struct Dependencies {
        Defaults* defaults = &Defaults::standard();
        // The time on the card and the timer that dismisses it.
        Clock* clock = &systemClock();
        Scheduler* scheduler = &globalScheduler();
        QTimeZone zone = QTimeZone::systemTimeZone();
        // Posts the "Snapped" line when toasts are switched off; null: nothing is posted.
        std::shared_ptr<Notifier> notifier;
        // Tells whether a compositor runs when the card is built: without one the card is
        // opaque and cut to its rounded shape, as see-through corners would come out black.
        // Null: taken to run.
        platform::WindowManager* windowManager = nullptr;
    };

    // Over the standard defaults and the system's clock and time zone.
    ToastPanel();
    explicit ToastPanel(Dependencies dependencies, QObject* parent = nullptr);
    ~ToastPanel() override;

    // The note function of an upload client; keeps the client alive while a toast may use it.
    static NoteFunction noteThrough(std::shared_ptr<RazuClient> client);

    // How long a toast stays, from "toastSeconds" (10 when unset); zero or less: no toast.
    static double seconds(const Defaults& defaults);

    // Shows the toast for a landed snap, replacing whatever it showed before. A null
    // thumbnail hides the picture; without a card or a note function there is no note
    // button. No screen: the primary one.
    void show(const QImage& thumbnail, const QString& title, int count,
              std::optional<qint64> cardID, NoteFunction note, QScreen* screen = nullptr);

    // Shows a notice that could not be shown as a desktop notification (no notification
    // service answers): the title, and the body on up to four lines, the whole of it in the
    // tooltip. It lingers for the user's toast time, at least the default one, and also when
    // toasts are switched off, since nothing else would tell the user. No screen: the one
    // under the pointer.
    void notice(const QString& title, const QString& body, QScreen* screen = nullptr);

    // Fades the toast out.
    void dismiss();

    // The window, once the first toast has built it. Its parts carry the object names
    // "thumbnail", "title", "subtitle", "noteButton" and "noteField".
    QWidget* window() const { return panel_.get(); }

private:
    void build();
    // Slides the card in, built and filled, and arms its dismissal.
    void present(QScreen* screen, double seconds);
    void position(QScreen* screen);
    // Ends a running slide-in at once, so that the window can be placed anew.
    void settle();
    void resizePanel(int height);
    void armDismiss(double seconds);
    void cancelDismiss();
    void setAcceptsFocus(bool accepts);
    void expandNote();
    void saveNote();

    Dependencies deps_;
    std::unique_ptr<QWidget> panel_;
    // Raised by every show; a fade-out hides the window only when no newer toast came since.
    int generation_ = 0;
    // Raised by every arming or cancelling of the dismiss timer; a timer that fires with an
    // older value has been cancelled.
    quint64 dismissTicket_ = 0;
    QLabel* thumbView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subLabel_ = nullptr;
    QPushButton* noteButton_ = nullptr;
    QLineEdit* noteField_ = nullptr;
    QParallelAnimationGroup* slideIn_ = nullptr;
    QPropertyAnimation* slidePos_ = nullptr;
    QPropertyAnimation* slideOpacity_ = nullptr;
    QPointer<QPropertyAnimation> fadeOut_;
    std::optional<qint64> noteCardID_;
    NoteFunction noteClient_;
    // The card's height without the note field.
    int baseHeight_ = 84;
};

} // namespace razu
