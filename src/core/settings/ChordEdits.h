#pragma once

#include "core/shell/HotKeyChords.h"

#include <QString>

#include <optional>

namespace razu {

class Defaults;

// The three chords a user may assign, as the chord edits of the settings need them: the
// chords in force and their rebinding. A rebind returns true when the requested chord is
// now in force, false when it could not be registered (the previous chord then stays).
class ChordBindings {
public:
    virtual ~ChordBindings() = default;

    virtual HotKeySpec summon() const = 0;
    virtual std::optional<HotKeySpec> meeting() const = 0;
    virtual std::optional<HotKeySpec> rewindPause() const = 0;

    virtual bool rebindSummon(const HotKeySpec& spec) = 0;
    virtual bool rebindMeeting(const std::optional<HotKeySpec>& spec) = 0;
    virtual bool rebindRewindPause(const std::optional<HotKeySpec>& spec) = 0;
};

// The outcome of one chord edit.
struct ChordEdit {
    enum class Outcome {
        unchanged, // the chord asked for was already in force: nothing was done
        rebound,   // now in force and stored
        failed,    // held by another program: nothing stored, `error` says so
    };

    Outcome outcome = Outcome::unchanged;
    std::optional<QString> error;
};

// The chord edits of the settings window: rebind, store the chord in force under its key,
// and word a failure. The caller shows the chord in force afterwards in every case.
namespace ChordEdits {

// Stores the chord under "summonHotkey".
ChordEdit applySummon(ChordBindings& bindings, Defaults& defaults, const HotKeySpec& spec);
// Absent unbinds. Stores the chord under "meetingHotkey", or removes the key when unbinding.
ChordEdit applyMeeting(ChordBindings& bindings, Defaults& defaults,
                       const std::optional<HotKeySpec>& spec);
// Absent unbinds. Stores the chord under "rewindPauseHotkey", or "none" when unbinding:
// there an absent key means the default chord.
ChordEdit applyPause(ChordBindings& bindings, Defaults& defaults,
                     const std::optional<HotKeySpec>& spec);

} // namespace ChordEdits

} // namespace razu
