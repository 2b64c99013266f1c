#pragma once

#include "core/shell/HotKeyChords.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScreen;

namespace razu {

class Defaults;

namespace platform {
class WindowManager;
}

// A frameless window that stays above the others, on every workspace, never takes the
// focus when shown, and paints a dark rounded card (cut to its shape, so it needs no
// compositor).
class VoiceCard : public QWidget {
    Q_OBJECT
public:
    VoiceCard(const QSize& size, double radius);

    // Shows the card on every workspace and above full-screen windows when the window
    // manager is given (not owned; null: only above the others). It takes the keyboard only
    // when `keyboard` says so (a text to edit), else never, however it is clicked.
    void present(platform::WindowManager* windowManager, bool keyboard = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double radius_;
    // Asked again once the window is on the screen: see present().
    platform::WindowManager* askOnceShown_ = nullptr;
};

// The pill that blinks "● recording" while the voice key is held. Main thread only.
class RecordingHUD : public QObject {
    Q_OBJECT
public:
    static constexpr int kPulseMs = 700;
    static inline const QString onText = QStringLiteral("● recording");
    static inline const QString offText = QStringLiteral("○ recording");

    explicit RecordingHUD(QObject* parent = nullptr);
    ~RecordingHUD() override;

    // Keeps the pill on every workspace; not owned, may be null.
    platform::WindowManager* windowManager = nullptr;

    // Shows the pill under the tray icon's rectangle (screen coordinates), or at the top
    // right of the primary screen without one, and starts the blink.
    void show(const std::optional<QRect>& near);
    // Stops the blink and hides the pill; the same pill comes back next time.
    void hide();

    // Built on the first show.
    QWidget* panel() const { return panel_.get(); }
    QString text() const;
    const QTimer& pulse() const { return pulse_; }

private:
    void build();
    void tick();

    std::unique_ptr<VoiceCard> panel_;
    QLabel* label_ = nullptr;
    QTimer pulse_;
    bool lit_ = true;
};

// The voice note's text field: Ctrl+Return sends (other modifiers may be held too), Escape
// discards; everything else, plain Return and the keypad's Enter included, is typing.
class TranscriptView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TranscriptView(QWidget* parent = nullptr);

    std::function<void()> onSend;
    std::function<void()> onDiscard;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The staging panel "VOICE": "transcribing…" while the note is decoded, then the text to
// edit and send. It shows without taking the focus and takes it only while it holds a text
// that can be sent. Main thread only.
class VoiceStagePanel : public QObject {
    Q_OBJECT
public:
    static inline const QString transcribingText = QStringLiteral("transcribing…");
    static inline const QString landText = QStringLiteral("audio + text land together");
    // Ctrl+Return, the chord that sends.
    static inline const QString sendChord =
        HotKeySpec{HotKeySpec::Modifiers::control,
                   *HotKeySpec::codeForKeyName(QStringLiteral("return"))}
            .display();
    static inline const QString noSpeechText = QStringLiteral("no speech recognized — ") +
                                               sendChord + QStringLiteral(" sends the audio alone");
    static inline const QString hintText = sendChord + QStringLiteral(" send · ") +
                                           HotKeySpec::keyLabel(QStringLiteral("escape")) +
                                           QStringLiteral(" discard");

    // defaults: where "toastCorner" is read; null: the standard user defaults.
    explicit VoiceStagePanel(Defaults* defaults = nullptr, QObject* parent = nullptr);
    ~VoiceStagePanel() override;

    // Keeps the panel on every workspace; not owned, may be null.
    platform::WindowManager* windowManager = nullptr;

    // Send: the text as edited. Discard: the note is dropped.
    std::function<void(const QString& text)> onSend;
    std::function<void()> onDiscard;

    // Shows "transcribing…" in the chosen corner of the screen (the primary screen when
    // none), without taking the focus.
    void showTranscribing(QScreen* screen);
    // Fills in the text to edit, with the note as its status (or a status of its own), and
    // takes the focus. The panel stays where it is.
    void showStaged(const QString& transcript, const std::optional<QString>& note);

    // Send (the button and Ctrl+Return): only while staged.
    void send();
    // Escape: in any state.
    void discard();

    bool staged() const { return staged_; }
    // Built on the first show.
    QWidget* panel() const { return panel_.get(); }
    TranscriptView* textView() const { return textView_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QPushButton* sendButton() const { return sendButton_; }

private:
    void build();
    void place(QScreen* screen);

    Defaults* defaults_;
    std::unique_ptr<VoiceCard> panel_;
    QLabel* titleLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    TranscriptView* textView_ = nullptr;
    bool staged_ = false;
};

} // namespace razu
