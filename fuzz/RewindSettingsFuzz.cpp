// The Rewind settings document the service sends, and what a save and a rebase make of it.

#include "FuzzCheck.h"

#include "core/rewind/RewindSettings.h"

using namespace razu;

namespace {

template <typename T> const T* value(const RewindSettingsResult<T>& result) {
    return std::get_if<T>(&result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);

    // A save merges over whatever the server copy holds, readable or not, and the result
    // reads back as the settings saved.
    const RewindSettings& defaults = RewindSettings::defaults();
    const auto overAnything = defaults.mergedJSON(bytes);
    RAZU_FUZZ_CHECK(value(overAnything));
    const auto savedDefaults = RewindSettings::decode(*value(overAnything));
    RAZU_FUZZ_CHECK(value(savedDefaults) && *value(savedDefaults) == defaults);

    const auto plain = RewindSettings::decode(bytes);
    const auto result = LoadedRewindSettings::decode(bytes);
    const LoadedRewindSettings* loaded = value(result);
    if (!loaded) {
        RAZU_FUZZ_CHECK(!std::get<RewindSettingsError>(result).description.isEmpty());
        return 0;
    }
    RAZU_FUZZ_CHECK(value(plain) && *value(plain) == loaded->settings);
    const RewindSettings& settings = loaded->settings;

    // Whatever was read can be written, and reads back the same.
    const auto encoded = settings.encoded();
    RAZU_FUZZ_CHECK(value(encoded));
    const auto reread = RewindSettings::decode(*value(encoded));
    RAZU_FUZZ_CHECK(value(reread) && *value(reread) == settings);

    // A save over the server copy carries these settings and keeps the organization's flag.
    const auto merged = settings.mergedJSON(loaded->raw);
    RAZU_FUZZ_CHECK(value(merged));
    const auto saved = LoadedRewindSettings::decode(*value(merged));
    RAZU_FUZZ_CHECK(value(saved));
    RAZU_FUZZ_CHECK(value(saved)->settings == settings);
    RAZU_FUZZ_CHECK(value(saved)->allowed == loaded->allowed);

    // A draft nobody edited takes the server's copy; edits over an unchanged server survive.
    const auto untouched = defaults.rebased(defaults, settings);
    RAZU_FUZZ_CHECK(value(untouched) && *value(untouched) == settings);
    const auto edited = settings.rebased(defaults, defaults);
    RAZU_FUZZ_CHECK(value(edited));
    RewindSettings expected = settings;
    expected.version = defaults.version;
    RAZU_FUZZ_CHECK(*value(edited) == expected);
    return 0;
}
