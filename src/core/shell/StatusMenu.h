#pragma once

#include "core/rewind/RewindState.h"
#include "core/shell/StatusItemText.h"
#include "core/voice/MeetingStrip.h"

#include <QList>
#include <QString>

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
        RewindMenuHeader header;          // StatusItemText::rewindMenuHeader() of the state
        std::optional<QString> pauseHint; // StatusItemText::rewindPauseHint()
    };

    std::optional<Rewind> rewind; // absent without a Rewind capture engine
    bool nativeCombos = false;
    // The keys that fire each item as the user sees them; empty (the meeting chord
    // absent) where none does.
    QString areaHint;
    QString screenHint;
    QString clipboardHint;
    QString voiceHint;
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

} // namespace StatusMenu

} // namespace razu
