#pragma once

#include "core/shell/HotKeyChords.h"

#include <QString>

#include <optional>
#include <vector>

namespace razu {

struct HotKeyMigration;

// The three chords the user may assign, as their stored texts in the user defaults, and
// the chords they stand for.
struct StoredHotKeys {
    static inline const QString summonKey = QStringLiteral("summonHotkey");
    static inline const QString meetingKey = QStringLiteral("meetingHotkey");
    static inline const QString rewindPauseKey = QStringLiteral("rewindPauseHotkey");
    // Set once stored chords have been moved off the browser recorder's chords.
    static inline const QString movedFlagKey = QStringLiteral("hotkeysOffRecorderChords");

    // Stored for a chord the user unbound where absence would mean a default.
    static inline const QString unbound = QStringLiteral("none");

    std::optional<QString> summon;      // absent: Alt+Shift+V
    std::optional<QString> meeting;     // absent: unbound
    std::optional<QString> rewindPause; // absent: Alt+Shift+H; "none": unbound

    // The summon chord; Alt+Shift+V when nothing usable is stored.
    HotKeySpec summonSpec() const;
    // The meeting chord; unbound when nothing usable is stored.
    std::optional<HotKeySpec> meetingSpec() const;
    // The Rewind pause chord: Alt+Shift+H when nothing is stored or the text is unusable, unbound
    // for "none".
    std::optional<HotKeySpec> rewindPauseSpec() const;

    // Moves stored chords off reserved ones and off each other. `upgrading` says that
    // settings from before the browser recorder took its chords exist and were not moved
    // yet: the clipboard snap and the default Rewind pause chord moved for those users too.
    HotKeyMigration movedOffReserved(bool upgrading) const;

    bool operator==(const StoredHotKeys&) const = default;
};

// What the one-time move changed.
struct HotKeyMigration {
    struct Move {
        QString what; // "Clipboard snap", "Summon", "Record meeting", "Rewind pause"
        HotKeySpec from;
        std::optional<HotKeySpec> to; // absent: unbound

        bool operator==(const Move&) const = default;
    };

    StoredHotKeys stored;
    std::vector<Move> moves;

    // One line telling the user what moved; absent when nothing did.
    std::optional<QString> notice() const;

    bool operator==(const HotKeyMigration&) const = default;
};

} // namespace razu
