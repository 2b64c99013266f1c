#include "core/settings/ChordEdits.h"

#include "core/base/Defaults.h"
#include "core/settings/SettingsForms.h"
#include "core/shell/StoredHotKeys.h"

namespace razu::ChordEdits {
namespace {

ChordEdit failed(const HotKeySpec& spec) {
    return {ChordEdit::Outcome::failed, heldByAnotherApp(spec)};
}

ChordEdit rebound() {
    return {ChordEdit::Outcome::rebound, std::nullopt};
}

} // namespace

ChordEdit applySummon(ChordBindings& bindings, Defaults& defaults, const HotKeySpec& spec) {
    if (spec == bindings.summon()) return {};
    if (!bindings.rebindSummon(spec)) return failed(spec);
    defaults.set(StoredHotKeys::summonKey, spec.string());
    return rebound();
}

ChordEdit applyMeeting(ChordBindings& bindings, Defaults& defaults,
                       const std::optional<HotKeySpec>& spec) {
    if (bindings.meeting() == spec) return {};
    if (!bindings.rebindMeeting(spec)) {
        // Unbinding always works; only a chord can fail.
        if (spec) return failed(*spec);
    }
    if (spec)
        defaults.set(StoredHotKeys::meetingKey, spec->string());
    else
        defaults.remove(StoredHotKeys::meetingKey);
    return rebound();
}

ChordEdit applyPause(ChordBindings& bindings, Defaults& defaults,
                     const std::optional<HotKeySpec>& spec) {
    if (bindings.rewindPause() == spec) return {};
    if (!bindings.rebindRewindPause(spec)) {
        if (spec) return failed(*spec);
    }
    defaults.set(StoredHotKeys::rewindPauseKey, spec ? spec->string() : StoredHotKeys::unbound);
    return rebound();
}

} // namespace razu::ChordEdits
