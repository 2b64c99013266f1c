#pragma once

#include "core/shell/HotKeyChords.h"
#include "core/shell/StoredHotKeys.h"
#include "platform/GlobalHotKeys.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace razu {

class Defaults;

// The owner of the system-wide hot keys: registers the chords of the eight hot-key
// actions, turns their presses (and the hold-to-talk release) into calls on the main
// queue, rebinds the three chords the user may assign, putting the old chord back when the
// new one cannot be had, and holds the Rewind pause chord only while Rewind may capture.
// Main thread only.
class HotKeys {
public:
    // The id each chord is registered under.
    enum class ID : std::uint32_t {
        region = 1,
        fullScreen = 2,
        clipboard = 3,
        summon = 4,
        voice = 5,
        meeting = 6,
        rewindPause = 7,
    };

    // What a chord is being chosen for, in reservedReason().
    enum class Bindable { summon, meeting, rewindPause };

    struct Actions {
        std::function<void()> onRegion;      // snap a screen area
        std::function<void()> onFullScreen;  // snap the display under the user's focus
        std::function<void()> onClipboard;   // snap the clipboard
        std::function<void()> onPanel;       // toggle the hub panel
        std::function<void()> onVoiceDown;   // the hold-to-talk key went down
        std::function<void()> onVoiceUp;     // the hold-to-talk key came up
        std::function<void()> onMeeting;     // start or stop a meeting recording
        std::function<void()> onRewindPause; // pause or resume Rewind
    };

    // Posts a problem to the user (the notifier's error line).
    using ErrorNotice = std::function<void(const QString& message)>;
    // Tells the user something with a title, falling back to an alert when notifications
    // cannot be shown.
    using Notice = std::function<void(const QString& title, const QString& body)>;

    static inline const QString movedNoticeTitle = QStringLiteral("Brisquel Vuze — hotkeys moved");

    // Reads the three stored chords and, once per installation, moves them off the chords
    // the browser recorder and the fixed captures hold, writing back what changed and
    // telling the user what moved. A first launch has nothing to move and is not told.
    static StoredHotKeys loadStored(Defaults& defaults, const Notice& notify);

    // Whether the desktop's own screenshot shortcuts are on. This desktop has no such
    // preference to consult, so the answer is always no and Shift+Super+4 / 3 are ours.
    static bool systemScreenshotHotkeysEnabled();

    // Registers everything but the Rewind pause chord, which waits for
    // setRewindPauseActive(true). Problems are posted through `error`.
    HotKeys(std::unique_ptr<platform::GlobalHotKeys> platform, ErrorNotice error, HotKeySpec summon,
            std::optional<HotKeySpec> meeting, std::optional<HotKeySpec> rewindPause,
            Actions actions);
    ~HotKeys();
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Each returns true when the requested chord is now the one in force (for the Rewind
    // pause chord while inactive: remembered for later), false when it could not be
    // registered; the old chord is then registered again where possible.
    bool rebindSummon(const HotKeySpec& spec);
    bool rebindMeeting(const std::optional<HotKeySpec>& spec);     // absent: unbind
    bool rebindRewindPause(const std::optional<HotKeySpec>& spec); // absent: unbind

    // Registers or drops the Rewind pause chord; true while Rewind capture is enabled and
    // allowed. A chord held elsewhere shows as rewindPauseTaken().
    void setRewindPauseActive(bool active);

    // Lets go of every chord until the last of the returned holds is dropped, so that their
    // presses reach the program's own windows like other keys (a chord recorder must see
    // them); then the chords in force are taken again, and one that another program took
    // meanwhile is reported as at launch (the Rewind pause chord as rewindPauseTaken()).
    // Rebinding and the Rewind pause chord keep working meanwhile: a new chord is tried on
    // the desktop at once and taken for good when the grabs come back. A hold that outlives
    // the hot keys does nothing.
    [[nodiscard]] std::shared_ptr<void> suspendGrabs();
    bool grabsSuspended() const { return suspensions_ > 0; }

    // Why the chord cannot be taken for the purpose: another of our chords holds it, or it
    // is reserved. A chord never conflicts with the purpose that already holds it.
    std::optional<QString> reservedReason(const HotKeySpec& spec, Bindable purpose) const;

    // Why no chord can fire in this session (a desktop that lets no program take global
    // hot keys); absent when chords can be registered.
    std::optional<QString> unavailableReason() const;
    // Whether the chord under the id is registered now, so that pressing it does something;
    // where the desktop chooses the keys, only once it has confirmed some. A chord let go
    // while the grabs are suspended still counts.
    bool fires(ID id) const;
    // The keys that fire the action under the id as the user should see them: the chord's
    // glyphs, or where the desktop chooses the keys, the desktop's own words for those it
    // confirmed. Absent while nothing fires it.
    std::optional<QString> shownChord(ID id) const;
    // The chord shownChord() writes, where the program itself holds the keys; absent while
    // nothing fires the action and where the desktop names the keys in its own words.
    std::optional<HotKeySpec> shownKeys(ID id) const;
    // Whether the desktop, not the program, decides which keys fire the actions (it asks
    // the user, who changes them in its settings): the chords are then only proposals,
    // and the program's chord recorders have nothing to set.
    bool desktopChoosesKeys() const;
    // Called on the main thread when what fires, or whether anything can, changed on the
    // desktop's side after launch (the user answered the desktop's question, changed the
    // keys in its settings, or its service went away).
    std::function<void()> onBindingsChanged;

    bool nativeCombos() const { return nativeCombos_; }
    HotKeySpec summon() const { return summon_; }
    std::optional<HotKeySpec> meeting() const { return meeting_; }
    std::optional<HotKeySpec> rewindPause() const { return rewindPause_; }
    bool rewindPauseActive() const { return rewindPauseActive_; }
    bool rewindPauseTaken() const { return rewindPauseTaken_; }
    QString clipboardHint() const { return clipboardHint_; }
    QString voiceHint() const { return voiceHint_; }

    // The chord of the area and full-screen snaps: the desktop's screenshot chords when the
    // desktop leaves them free, else Alt+Shift+4 and Alt+Shift+3.
    HotKeySpec regionChord() const;
    HotKeySpec fullScreenChord() const;

private:
    bool registerChord(ID id, const HotKeySpec& spec);
    void unregisterChord(ID id);
    void fire(std::uint32_t id, bool released);
    std::optional<HotKeySpec> chordOf(ID id) const;
    void resumeGrabs();

    std::unique_ptr<platform::GlobalHotKeys> platform_;
    ErrorNotice error_;
    Actions actions_;
    std::set<ID> refs_; // the chords in force (not grabbed while suspended)
    int suspensions_ = 0;
    bool nativeCombos_ = false;
    HotKeySpec summon_;
    std::optional<HotKeySpec> meeting_;
    std::optional<HotKeySpec> rewindPause_;
    bool rewindPauseActive_ = false;
    bool rewindPauseTaken_ = false;
    QString clipboardHint_;
    QString voiceHint_;
    // Deferred events check it, so one that runs after the owner is gone does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace razu
