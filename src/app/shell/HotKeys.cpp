#include "app/shell/HotKeys.h"

#include "core/base/Defaults.h"
#include "core/base/MainQueue.h"
#include "core/shell/StatusItemText.h"

#include <QSettings>
#include <QStringList>

namespace razu {

namespace {

// Whether the application's defaults already hold anything: settings of an earlier run.
bool defaultsHoldEntries(const Defaults& defaults) {
    const QSettings settings(defaults.filePath(), QSettings::IniFormat);
    return !settings.allKeys().isEmpty();
}

void writeBack(Defaults& defaults, const QString& key, const std::optional<QString>& before,
               const std::optional<QString>& after) {
    if (before == after) return;
    if (after)
        defaults.set(key, *after);
    else
        defaults.remove(key);
}

} // namespace

StoredHotKeys HotKeys::loadStored(Defaults& defaults, const Notice& notify) {
    RAZU_ASSERT_MAIN_THREAD();
    const StoredHotKeys stored{defaults.string(StoredHotKeys::summonKey),
                               defaults.string(StoredHotKeys::meetingKey),
                               defaults.string(StoredHotKeys::rewindPauseKey)};
    const bool upgrading = defaultsHoldEntries(defaults) &&
                           !defaults.boolean(StoredHotKeys::movedFlagKey).value_or(false);

    const HotKeyMigration migration = stored.movedOffReserved(upgrading);
    writeBack(defaults, StoredHotKeys::summonKey, stored.summon, migration.stored.summon);
    writeBack(defaults, StoredHotKeys::meetingKey, stored.meeting, migration.stored.meeting);
    writeBack(defaults, StoredHotKeys::rewindPauseKey, stored.rewindPause,
              migration.stored.rewindPause);
    defaults.set(StoredHotKeys::movedFlagKey, true);

    if (const std::optional<QString> notice = migration.notice(); notice && notify)
        notify(movedNoticeTitle, *notice);
    return migration.stored;
}

bool HotKeys::systemScreenshotHotkeysEnabled() {
    return false;
}

HotKeys::HotKeys(std::unique_ptr<platform::GlobalHotKeys> platform, ErrorNotice error,
                 HotKeySpec summon, std::optional<HotKeySpec> meeting,
                 std::optional<HotKeySpec> rewindPause, Actions actions)
    : platform_(std::move(platform))
    , error_(std::move(error))
    , actions_(std::move(actions))
    , summon_(summon)
    , rewindPause_(rewindPause)
    , clipboardHint_(HotKeyMap::clipboard.display())
    , voiceHint_(HotKeyMap::voice.display()) {
    RAZU_ASSERT_MAIN_THREAD();
    nativeCombos_ = !systemScreenshotHotkeysEnabled();
    // Desktops that list every program's shortcuts in their settings show these names.
    platform_->actionNames = {
        {std::uint32_t(ID::region), QStringLiteral("Snap an area")},
        {std::uint32_t(ID::fullScreen), QStringLiteral("Snap the screen")},
        {std::uint32_t(ID::clipboard), QStringLiteral("Snap the clipboard")},
        {std::uint32_t(ID::summon), QStringLiteral("Open or close the hub")},
        {std::uint32_t(ID::voice), QStringLiteral("Voice note (hold)")},
        {std::uint32_t(ID::meeting), QStringLiteral("Record or stop a meeting")},
        {std::uint32_t(ID::rewindPause), QStringLiteral("Pause or resume Rewind")},
    };

    // The action runs on a later turn of the main loop, never inside the platform's dispatch.
    platform_->onHotKey = [alive = std::weak_ptr<bool>(alive_), this](std::uint32_t id,
                                                                      bool released) {
        onMain([alive, this, id, released] {
            if (alive.lock()) fire(id, released);
        });
    };

    platform_->onBindingsChanged = [alive = std::weak_ptr<bool>(alive_), this] {
        onMain([alive, this] {
            if (alive.lock() && onBindingsChanged) onBindingsChanged();
        });
    };

    if (platform_->unavailableReason()) {
        // Nothing can be registered. That is how this desktop is, not a problem of this
        // start: the tray menu, the hub and the settings say so where the chords would show.
        meeting_ = meeting;
        return;
    }

    const std::pair<ID, HotKeySpec> fixed[] = {
        {ID::region, regionChord()},
        {ID::fullScreen, fullScreenChord()},
        {ID::clipboard, HotKeyMap::clipboard},
        {ID::voice, HotKeyMap::voice},
    };
    QStringList failed;
    for (const auto& [id, chord] : fixed)
        if (!registerChord(id, chord)) failed << chord.display();
    if (!failed.isEmpty() && error_)
        error_(QStringLiteral("Could not register ") + failed.join(QStringLiteral(", ")) +
               QStringLiteral(" — in use by another app?"));

    if (!registerChord(ID::summon, summon_)) {
        // The notice names the chord that works now: the default, unless it is the one
        // taken or is taken as well.
        const HotKeySpec taken = summon_;
        summon_ = HotKeySpec::defaultSummon;
        const bool fallback = taken != summon_ && registerChord(ID::summon, summon_);
        if (error_)
            error_(QStringLiteral("Summon hotkey ") + taken.display() +
                   (fallback ? QStringLiteral(" is taken — using ") + summon_.display()
                             : QStringLiteral(" is taken — unbound")));
    }

    if (meeting) {
        if (registerChord(ID::meeting, *meeting))
            meeting_ = meeting;
        else if (error_)
            error_(QStringLiteral("Meeting hotkey ") + meeting->display() +
                   QStringLiteral(" is taken — unbound"));
    }
}

HotKeys::~HotKeys() {
    // The platform object outlives no owner; stop it calling into a dead registrar.
    platform_->onHotKey = nullptr;
    platform_->onBindingsChanged = nullptr;
}

bool HotKeys::fires(ID id) const {
    if (!refs_.contains(id)) return false;
    return !platform_->desktopChoosesKeys() ||
           !platform_->confirmedKeys(static_cast<std::uint32_t>(id)).isEmpty();
}

std::optional<QString> HotKeys::shownChord(ID id) const {
    if (!fires(id)) return std::nullopt;
    if (platform_->desktopChoosesKeys())
        return platform_->confirmedKeys(static_cast<std::uint32_t>(id));
    if (id == ID::rewindPause)
        return StatusItemText::rewindPauseHint(rewindPauseActive_, rewindPauseTaken_, rewindPause_);
    const std::optional<HotKeySpec> chord = chordOf(id);
    if (!chord) return std::nullopt;
    return chord->display();
}

std::optional<HotKeySpec> HotKeys::shownKeys(ID id) const {
    if (platform_->desktopChoosesKeys() || !shownChord(id)) return std::nullopt;
    return chordOf(id);
}

bool HotKeys::desktopChoosesKeys() const {
    return platform_->desktopChoosesKeys();
}

std::optional<QString> HotKeys::unavailableReason() const {
    return platform_->unavailableReason();
}

HotKeySpec HotKeys::regionChord() const {
    return HotKeyMap::areaChord(nativeCombos_);
}

HotKeySpec HotKeys::fullScreenChord() const {
    return HotKeyMap::screenChord(nativeCombos_);
}

bool HotKeys::registerChord(ID id, const HotKeySpec& spec) {
    const auto outcome = platform_->registerHotKey(static_cast<std::uint32_t>(id), spec);
    if (outcome != platform::GlobalHotKeys::Registration::registered) return false;
    refs_.insert(id);
    // While the grabs are let go the chord was only tried; it is taken when they come back.
    if (suspensions_ > 0) platform_->unregisterHotKey(static_cast<std::uint32_t>(id));
    return true;
}

void HotKeys::unregisterChord(ID id) {
    if (refs_.erase(id) == 0) return;
    if (suspensions_ == 0) platform_->unregisterHotKey(static_cast<std::uint32_t>(id));
}

std::optional<HotKeySpec> HotKeys::chordOf(ID id) const {
    switch (id) {
    case ID::region:
        return regionChord();
    case ID::fullScreen:
        return fullScreenChord();
    case ID::clipboard:
        return HotKeyMap::clipboard;
    case ID::summon:
        return summon_;
    case ID::voice:
        return HotKeyMap::voice;
    case ID::meeting:
        return meeting_;
    case ID::rewindPause:
        return rewindPause_;
    }
    return std::nullopt;
}

namespace {

// Runs its release once, when the last copy of the hold goes.
struct GrabHold {
    std::function<void()> release;
    ~GrabHold() {
        if (release) release();
    }
};

} // namespace

std::shared_ptr<void> HotKeys::suspendGrabs() {
    RAZU_ASSERT_MAIN_THREAD();
    if (suspensions_++ == 0)
        for (const ID id : refs_)
            platform_->unregisterHotKey(static_cast<std::uint32_t>(id));
    auto hold = std::make_shared<GrabHold>();
    hold->release = [alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) resumeGrabs();
    };
    return hold;
}

void HotKeys::resumeGrabs() {
    RAZU_ASSERT_MAIN_THREAD();
    if (suspensions_ == 0 || --suspensions_ > 0) return;
    QStringList failed;
    for (const ID id : std::set<ID>(refs_)) {
        const std::optional<HotKeySpec> chord = chordOf(id);
        if (chord && platform_->registerHotKey(static_cast<std::uint32_t>(id), *chord) ==
                         platform::GlobalHotKeys::Registration::registered)
            continue;
        refs_.erase(id);
        if (id == ID::rewindPause) {
            rewindPauseTaken_ = true;
            continue;
        }
        if (id == ID::meeting) meeting_.reset(); // unbound for this run, as at launch
        if (chord) failed << chord->display();
    }
    if (!failed.isEmpty() && error_)
        error_(QStringLiteral("Could not register ") + failed.join(QStringLiteral(", ")) +
               QStringLiteral(" — in use by another app?"));
}

void HotKeys::fire(std::uint32_t id, bool released) {
    const auto call = [](const std::function<void()>& action) {
        if (action) action();
    };
    switch (static_cast<ID>(id)) {
    case ID::voice:
        call(released ? actions_.onVoiceUp : actions_.onVoiceDown);
        return;
    case ID::region:
        if (!released) call(actions_.onRegion);
        return;
    case ID::fullScreen:
        if (!released) call(actions_.onFullScreen);
        return;
    case ID::clipboard:
        if (!released) call(actions_.onClipboard);
        return;
    case ID::summon:
        if (!released) call(actions_.onPanel);
        return;
    case ID::meeting:
        if (!released) call(actions_.onMeeting);
        return;
    case ID::rewindPause:
        if (!released) call(actions_.onRewindPause);
        return;
    }
    // Any other id names no action.
}

bool HotKeys::rebindSummon(const HotKeySpec& spec) {
    RAZU_ASSERT_MAIN_THREAD();
    if (spec == summon_) return true;
    unregisterChord(ID::summon);
    if (registerChord(ID::summon, spec)) {
        summon_ = spec;
        return true;
    }
    registerChord(ID::summon, summon_);
    return false;
}

bool HotKeys::rebindMeeting(const std::optional<HotKeySpec>& spec) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!spec) {
        if (meeting_) {
            unregisterChord(ID::meeting);
            meeting_.reset();
        }
        return true;
    }
    if (spec == meeting_) return true;
    const std::optional<HotKeySpec> old = meeting_;
    unregisterChord(ID::meeting);
    meeting_.reset();
    if (registerChord(ID::meeting, *spec)) {
        meeting_ = spec;
        return true;
    }
    if (old && registerChord(ID::meeting, *old)) meeting_ = old;
    return false;
}

bool HotKeys::rebindRewindPause(const std::optional<HotKeySpec>& spec) {
    RAZU_ASSERT_MAIN_THREAD();
    if (spec == rewindPause_) return true;
    if (!rewindPauseActive_) {
        rewindPause_ = spec;
        return true;
    }
    const std::optional<HotKeySpec> old = rewindPause_;
    unregisterChord(ID::rewindPause);
    rewindPause_.reset();
    rewindPauseTaken_ = false;
    if (!spec) return true;
    if (registerChord(ID::rewindPause, *spec)) {
        rewindPause_ = spec;
        return true;
    }
    if (old && registerChord(ID::rewindPause, *old)) rewindPause_ = old;
    return false;
}

void HotKeys::setRewindPauseActive(bool active) {
    RAZU_ASSERT_MAIN_THREAD();
    if (active == rewindPauseActive_) return;
    rewindPauseActive_ = active;
    unregisterChord(ID::rewindPause);
    rewindPauseTaken_ = false;
    if (active && rewindPause_ && !registerChord(ID::rewindPause, *rewindPause_))
        rewindPauseTaken_ = true;
}

std::optional<QString> HotKeys::reservedReason(const HotKeySpec& spec, Bindable purpose) const {
    RAZU_ASSERT_MAIN_THREAD();
    if (purpose != Bindable::summon && spec == summon_)
        return spec.display() + QStringLiteral(" summons the HUD");
    if (purpose != Bindable::meeting && meeting_ && spec == *meeting_)
        return spec.display() + QStringLiteral(" toggles meeting recording");
    if (purpose != Bindable::rewindPause && rewindPause_ && spec == *rewindPause_)
        return spec.display() + QStringLiteral(" pauses Rewind");
    return HotKeyMap::fixedReason(spec);
}

} // namespace razu
