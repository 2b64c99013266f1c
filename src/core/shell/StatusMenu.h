#pragma once

#include "core/rewind/RewindState.h"
#include "core/shell/HotKeyChords.h"
#include "core/shell/StatusItemText.h"
#include "core/voice/MeetingStrip.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace razu {

// What a tray menu item asks the application to do.
enum class StatusMenuAction {
    none,
    razuScreenshot,
    razuFullScreen,
    razuClipboard,
    openSettings,
    openVoiceSettings, // the settings window on its Voice tab, where the model is downloaded
    recordMeeting,
    stopMeeting,
    pauseMeeting,
    openToday,
    explainNativeCombos,
    quitRequested,
    rewindPauseHour,
    rewindPauseTomorrow,
    rewindResume,
    rewindForgetFive,
    rewindForgetHour,
    openRewind,
};

// One line of the tray menu.
struct StatusMenuRow {
    enum class Kind { item, separator, header };

    Kind kind = Kind::item;
    QString title; // a header's title is its whole line, glyph included
    StatusMenuAction action = StatusMenuAction::none;
    // The grey chord after the title. Absent: the item takes no hint; empty: it takes one
    // but there is nothing to show (an unbound chord).
    std::optional<QString> hint = std::nullopt;
    // The keys of the hint where the program itself holds them; absent where the hint is
    // the desktop's own words, or there is none.
    std::optional<HotKeySpec> chord = std::nullopt;
    QString keyEquivalent; // with the command modifier: "," or "q"; empty for none
    bool enabled = true;
    std::optional<RewindMenuHeader> header = std::nullopt; // for a header

    static StatusMenuRow separator() {
        StatusMenuRow row;
        row.kind = Kind::separator;
        return row;
    }

    bool operator==(const StatusMenuRow&) const = default;
};

// The state the tray menu is built from, read at the moment it opens.
struct StatusMenuInput {
    struct Rewind {
        bool captureEnabled = false; // capture.enabled of the settings in force
        RewindCaptureState state;
        RewindMenuHeader header;              // StatusItemText::rewindMenuHeader() of the state
        std::optional<QString> pauseHint;     // StatusItemText::rewindPauseHint()
        std::optional<HotKeySpec> pauseChord; // its keys, where the program holds them
    };

    std::optional<Rewind> rewind; // absent without a Rewind capture engine
    bool nativeCombos = false;
    // The keys that fire each item as the user sees them; empty (the meeting chord
    // absent) where none does.
    QString areaHint;
    QString screenHint;
    QString clipboardHint;
    QString voiceHint;
    // The chords behind those hints where the program itself holds the keys; absent where
    // nothing fires or the desktop names the keys in its own words.
    std::optional<HotKeySpec> areaChord;
    std::optional<HotKeySpec> screenChord;
    std::optional<HotKeySpec> clipboardChord;
    std::optional<HotKeySpec> voiceChord;
    std::optional<HotKeySpec> meetingKeys;
    bool voiceModelDownloaded = false;
    MeetingState meeting = MeetingState::idle;
    std::optional<QString> meetingChord; // the meeting chord as glyphs; absent when unbound
    // What this desktop does not allow and what to do instead: a line of its own.
    std::optional<QString> desktopLimit;
    // Why this desktop takes no area or screen snaps for the program: those items are left
    // out and this disabled line says why. Absent where it takes them.
    std::optional<QString> snapsLimit;
};

namespace StatusMenu {

// The Rewind block: the header and the items that go with it; empty when the block is not
// shown (no engine, or capture switched off locally while the organization allows it).
QList<StatusMenuRow> rewindRows(const StatusMenuInput& input);

// The whole menu, top to bottom: the Rewind block and its separator when there is one,
// the snaps, voice and meeting items, then the board, settings and quit.
QList<StatusMenuRow> rows(const StatusMenuInput& input);

// A row as a tray shows it that draws the menu itself from its D-Bus description
// (com.canonical.dbusmenu): the title, where "_" marks a mnemonic and so is doubled, with
// the hint after a tab only where its keys cannot be said apart (the desktop's own words).
// A header whose glyph is red goes without it: the red dot is the row's icon.
QString exportedLabel(const StatusMenuRow& row);
// Whether the row's glyph is red, which a label cannot carry: a red dot is its icon instead.
bool exportedRedDot(const StatusMenuRow& row);
// The row's keys as that description's "shortcut" property writes them: the modifiers
// "Control", "Alt", "Shift" and "Super", then the key's X keysym name ("4", "v", "comma",
// "Return"), which the desktops' menu libraries read; empty when the row has none.
QStringList exportedShortcut(const StatusMenuRow& row);

} // namespace StatusMenu

} // namespace razu
