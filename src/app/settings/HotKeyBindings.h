#pragma once

#include "app/shell/HotKeys.h"
#include "core/settings/ChordEdits.h"

class QLabel;

namespace razu {

class HotKeyRecorder;

// A recorder of a chord for the purpose: it refuses what the hot keys' reservedReason()
// gives for that purpose, and while it records the hot keys let go of their grabs, so that
// pressing one of the program's own chords shows why it cannot be taken. Without hot keys
// nothing is refused.
HotKeyRecorder* chordRecorder(HotKeys* hotKeys, HotKeys::Bindable purpose,
                              std::optional<HotKeySpec> spec, std::optional<HotKeySpec> reset);

// Shows the chord of the action under id on its recorder and, in the hint under it, the
// error of the last change, else why no chord can fire on this desktop (the recorder is then
// off; for Rewind's pause and the meeting, that they are in the tray menu and the hub),
// else, where the desktop decides the keys, that it does. There the recorder shows
// the keys the desktop confirmed, while the chord is put to it (proposed).
void renderRecorder(HotKeyRecorder& recorder, QLabel& hint, const HotKeys* hotKeys, HotKeys::ID id,
                    const std::optional<HotKeySpec>& spec, const std::optional<QString>& error,
                    bool proposed = true);

// The application's hot keys as the settings' chord edits see them.
class HotKeyBindings final : public ChordBindings {
public:
    explicit HotKeyBindings(HotKeys& hotKeys)
        : hotKeys_(hotKeys) {}

    HotKeySpec summon() const override { return hotKeys_.summon(); }
    std::optional<HotKeySpec> meeting() const override { return hotKeys_.meeting(); }
    std::optional<HotKeySpec> rewindPause() const override { return hotKeys_.rewindPause(); }
    bool rebindSummon(const HotKeySpec& spec) override { return hotKeys_.rebindSummon(spec); }
    bool rebindMeeting(const std::optional<HotKeySpec>& spec) override {
        return hotKeys_.rebindMeeting(spec);
    }
    bool rebindRewindPause(const std::optional<HotKeySpec>& spec) override {
        return hotKeys_.rebindRewindPause(spec);
    }

private:
    HotKeys& hotKeys_;
};

} // namespace razu
