#pragma once

#include "core/shell/HotKeyChords.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace razu {

// A small control for choosing a global chord: it shows the chord; clicked, it
// records the next key press in its window (swallowing it, so the keys reach no text field
// and trigger no shortcut), refuses bare keys and chords that `reject` turns down with the
// reason underneath, and cancels on Escape or a second click, which also clears the
// refusal shown. Recording ends when its window stops being the
// active window. A link beside it resets the chord to `reset`, or unbinds it when there is
// no reset chord.
//
// It only edits the chord: `onChange` hears every chord it writes, and registering and
// storing it are the owner's business. An owner that cannot use the chord puts the old
// one back with setSpec(). Main thread only.
class HotKeyRecorder : public QWidget {
    Q_OBJECT
public:
    // The reason a chord cannot be taken, or absent when it may be.
    using Reject = std::function<std::optional<QString>(const HotKeySpec&)>;

    static inline const QString bareKeyReason =
        QStringLiteral("add a modifier — a bare key would eat plain typing");
    // This desktop registers a chord by its key's name, so only the named keys can be used.
    static inline const QString unnamedKeyReason =
        QStringLiteral("that key can't be part of a hotkey — use a letter, a digit, `, space, "
                       "tab, return or escape");

    // `spec` is the chord being edited (absent: unbound).
    HotKeyRecorder(std::optional<HotKeySpec> spec, std::optional<HotKeySpec> reset, Reject reject,
                   QWidget* parent = nullptr);
    ~HotKeyRecorder() override;

    std::optional<HotKeySpec> spec() const { return spec_; }
    // Shows a chord the owner decided on; `onChange` is not called.
    void setSpec(const std::optional<HotKeySpec>& spec);
    // Where the desktop decides which keys fire the action, a bound chord is only what was
    // proposed: the control shows the desktop's words for the keys it confirmed instead
    // (empty: none yet), and a recorded chord is proposed anew. Absent: the chord itself.
    void setDesktopKeys(const std::optional<QString>& keys);
    // A desktop that lets no program take global hot keys: the control says there is none
    // on this desktop, offers no reset or unbind, and cannot be used.
    void setUnavailable(bool unavailable);
    bool isUnavailable() const { return unavailable_; }

    bool isRecording() const { return recording_; }
    // The last refusal, shown under the control until a chord is taken or recording is
    // cancelled.
    std::optional<QString> reason() const { return reason_; }

    // Called with each chord the control writes: a recorded one, the reset chord, or
    // absent for unbind.
    std::function<void(const std::optional<HotKeySpec>& spec)> onChange;

    // Asked when recording starts; what it gives is kept until recording ends, however it
    // ends (a chord, Escape, another window activated, the control hidden or destroyed). The owner
    // lets go of its global chords for that long, so that a press of one of them reaches the
    // control and is refused with its reason instead of doing its action.
    std::function<std::shared_ptr<void>()> holdWhileRecording;

    // The parts carry the object names "chordButton", "resetLink" and "reason".
    QPushButton* chordButton() const { return chordButton_; }
    QPushButton* resetLink() const { return link_; }
    QLabel* reasonLabel() const { return reasonLabel_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void start();
    void stop();
    void cancel(); // stop() without a chord, and no refusal left shown
    void handle(const QKeyEvent& event);
    bool forThisWindow(QObject* receiver) const;
    void chordPressed();
    void linkPressed();
    void write(const std::optional<HotKeySpec>& spec);
    void render();

    std::optional<HotKeySpec> spec_;
    std::optional<QString> desktopKeys_;
    bool unavailable_ = false;
    std::optional<HotKeySpec> reset_;
    Reject reject_;
    bool recording_ = false;
    std::optional<QString> reason_;
    // Whether the application-wide key filter is installed: exactly while recording.
    bool monitor_ = false;
    std::shared_ptr<void> held_; // what holdWhileRecording gave, while recording

    QPushButton* link_ = nullptr;
    QPushButton* chordButton_ = nullptr;
    QLabel* reasonLabel_ = nullptr;
};

} // namespace razu
