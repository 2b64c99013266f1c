#pragma once

#include "app/shell/HotKeys.h"
#include "core/settings/ChordEdits.h"

namespace razu {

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
