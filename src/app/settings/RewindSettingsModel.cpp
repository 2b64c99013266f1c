#include "app/settings/RewindSettingsModel.h"

#include "app/rewind/RewindCapture.h"
#include "app/service/RazuClient.h"
#include "app/settings/HotKeyBindings.h"
#include "core/base/DeadlineReader.h"
#include "core/base/Defaults.h"
#include "core/base/DesktopApps.h"
#include "core/base/MainQueue.h"
#include "core/service/OutboxStore.h"
#include "core/settings/ChordEdits.h"
#include "core/settings/RewindSettingsEditor.h"
#include "core/settings/RewindSettingsRules.h"

#include <QPointer>

namespace razu {
namespace {

using Completion = RewindSettingsEditor::Completion;

// The editor's view of the Rewind capture: the settings in force, its fetch and its save.
// The capture applies what it fetches and what a save returns.
RewindSettingsEditor::Port capturePort(RewindCapture* capture) {
    QPointer<RewindCapture> weak(capture);
    RewindSettingsEditor::Port port;
    port.settings = [weak] { return weak ? weak->settings() : RewindSettings::defaults(); };
    port.orgForbidden = [weak] { return weak && weak->state().orgForbidden; };
    port.fetch = [weak](Completion completion) {
        if (!weak) return completion(RewindAPIError::notSignedIn(QString()));
        weak->refreshSettings(std::move(completion));
    };
    port.save = [weak](const RewindSettings& settings, Completion completion) {
        if (!weak) return completion(RewindAPIError::notSignedIn(QString()));
        weak->save(settings, std::move(completion));
    };
    port.appName = &RewindSettingsModel::appName;
    return port;
}

} // namespace

RewindSettingsModel::RewindSettingsModel(RewindCapture* capture, HotKeys* hotKeys,
                                         std::shared_ptr<OutboxStore> outbox, QObject* parent)
    : RewindSettingsModel(capture, hotKeys, std::move(outbox), Dependencies{}, parent) {}

RewindSettingsModel::RewindSettingsModel(RewindCapture* capture, HotKeys* hotKeys,
                                         std::shared_ptr<OutboxStore> outbox,
                                         Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , capture_(capture)
    , hotKeys_(hotKeys)
    , outbox_(std::move(outbox))
    , defaults_(dependencies.defaults ? *dependencies.defaults : Defaults::standard()) {
    RAZU_ASSERT_MAIN_THREAD();
    Scheduler& scheduler = dependencies.scheduler ? *dependencies.scheduler : globalScheduler();
    editor_ = std::make_unique<RewindSettingsEditor>(capturePort(capture), scheduler);
    connect(editor_.get(), &RewindSettingsEditor::changed, this, &RewindSettingsModel::changed);
    if (hotKeys_) pauseHotkey_ = hotKeys_->rewindPause();
}

RewindSettingsModel::~RewindSettingsModel() = default;

const RewindSettings& RewindSettingsModel::draft() const {
    return editor_->draft();
}
const RewindSettings& RewindSettingsModel::base() const {
    return editor_->base();
}
const QString& RewindSettingsModel::line() const {
    return editor_->line();
}
bool RewindSettingsModel::orgForbidden() const {
    return editor_->orgForbidden();
}
bool RewindSettingsModel::savePending() const {
    return editor_->savePending();
}
bool RewindSettingsModel::saveInFlight() const {
    return editor_->saveInFlight();
}

void RewindSettingsModel::readBacklog() {
    if (!outbox_) return;
    const OutboxStore::Snapshot snapshot = outbox_->snapshot();
    waitingFrames_ = snapshot.frameCount;
    waitingBytes_ = snapshot.frameBytes;
}

void RewindSettingsModel::refresh() {
    RAZU_ASSERT_MAIN_THREAD();
    if (hotKeys_) pauseHotkey_ = hotKeys_->rewindPause();
    readBacklog();
    editor_->refresh(); // announces the change
}

void RewindSettingsModel::edit(const std::function<void(RewindSettings&)>& change) {
    RAZU_ASSERT_MAIN_THREAD();
    editor_->edit(change);
}

void RewindSettingsModel::forget(qint64 minutes) {
    RAZU_ASSERT_MAIN_THREAD();
    forgetLine_ = QStringLiteral("forgetting…");
    emit changed();
    if (!capture_) return;
    QPointer<RewindSettingsModel> weak(this);
    capture_->forget(minutes, [weak, minutes](const RewindAPIResult<qint64>& result) {
        // The capture may answer on any thread.
        onMainNow([weak, minutes, result] {
            if (!weak) return;
            if (const auto* frames = std::get_if<qint64>(&result))
                weak->forgetLine_ = RewindSettingsRules::forgetLine(minutes, *frames);
            else
                weak->forgetLine_ = describe(std::get<RewindAPIError>(result));
            weak->readBacklog();
            emit weak->changed();
        });
    });
}

void RewindSettingsModel::applyPause(const std::optional<HotKeySpec>& spec) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!hotKeys_) return;
    HotKeyBindings bindings(*hotKeys_);
    const ChordEdit edit = ChordEdits::applyPause(bindings, defaults_, spec);
    if (edit.outcome == ChordEdit::Outcome::unchanged) return;
    pauseError_ = edit.error;
    pauseHotkey_ = hotKeys_->rewindPause();
    emit changed();
    if (edit.outcome == ChordEdit::Outcome::rebound) onPauseRebound();
}

void RewindSettingsModel::addApp(const QString& bundleID) {
    editor_->addApp(bundleID);
}
void RewindSettingsModel::removeApp(const QString& bundleID) {
    editor_->removeApp(bundleID);
}
bool RewindSettingsModel::addSite(const QString& text) {
    return editor_->addSite(text);
}
void RewindSettingsModel::removeSite(const QString& site) {
    editor_->removeSite(site);
}

QString RewindSettingsModel::describe(const RewindAPIError& error) {
    return RewindSettingsRules::describe(error);
}

QString RewindSettingsModel::appName(const QString& bundleID) {
    // The desktop files are read where a file system that does not answer holds no window.
    const std::optional<std::optional<QString>> name = DeadlineReader::shared()->read(
        [bundleID]() -> std::optional<QString> {
            const auto file = DesktopApps::find(bundleID);
            return file ? DesktopApps::name(*file) : std::nullopt;
        },
        DeadlineReader::Clock::now() + outsideReadDeadline);
    if (name && *name) return **name;
    return RewindSettingsRules::builtInName(bundleID).value_or(bundleID);
}

std::optional<QString> RewindSettingsModel::normalizedSite(const QString& text) {
    return RewindSettingsRules::normalizedSite(text);
}

QStringList RewindSettingsModel::builtInLabels() {
    return RewindSettingsRules::builtInLabels();
}

} // namespace razu
