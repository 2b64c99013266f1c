#pragma once

#include "core/base/Time.h"
#include "core/rewind/RewindSettings.h"
#include "core/service/RazuCalls.h"
#include "core/shell/HotKeyChords.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

class Defaults;
class HotKeys;
class OutboxStore;
class RazuClient;
class RewindCapture;
class RewindSettingsEditor;

// The Rewind tab's model: the server-side Rewind settings as a draft the user edits and
// that is saved shortly after the last change (RewindSettingsEditor), the Rewind pause
// chord, the organization's block, the frames waiting in the outbox and the forgetting of
// recent frames. Creating it contacts nobody; the tab refreshes it each time it is shown.
// Emits `changed` after every change of what it shows. Main thread only.
class RewindSettingsModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Defaults* defaults = nullptr; // null: the standard user defaults
        // Runs the wait before a save.
        Scheduler* scheduler = &globalScheduler();
    };

    RewindSettingsModel(RewindCapture* capture, HotKeys* hotKeys,
                        std::shared_ptr<OutboxStore> outbox, QObject* parent = nullptr);
    RewindSettingsModel(RewindCapture* capture, HotKeys* hotKeys,
                        std::shared_ptr<OutboxStore> outbox, Dependencies dependencies,
                        QObject* parent = nullptr);
    ~RewindSettingsModel() override;

    // After the Rewind pause chord was rebound or unbound. Does nothing until set.
    std::function<void()> onPauseRebound = [] {};

    RewindCapture* capture() const { return capture_; }
    HotKeys* hotKeys() const { return hotKeys_; }
    const std::shared_ptr<OutboxStore>& outbox() const { return outbox_; }

    const RewindSettings& draft() const;
    const RewindSettings& base() const;
    const QString& line() const;
    bool orgForbidden() const;
    bool savePending() const;
    bool saveInFlight() const;
    std::optional<HotKeySpec> pauseHotkey() const { return pauseHotkey_; }
    const std::optional<QString>& pauseError() const { return pauseError_; }
    qint64 waitingFrames() const { return waitingFrames_; }
    qint64 waitingBytes() const { return waitingBytes_; }
    const QString& forgetLine() const { return forgetLine_; }

    // Re-reads the pause chord, the organization's flag and the backlog; unless a save is
    // outstanding, resets the draft to the capture's settings and fetches the server's copy.
    void refresh();
    // Changes the draft and saves it a moment later.
    void edit(const std::function<void(RewindSettings&)>& change);
    // Forgets the frames of the last minutes, here and on the server.
    void forget(qint64 minutes);
    // Rebinds the pause chord (absent: unbind) and stores it.
    void applyPause(const std::optional<HotKeySpec>& spec);
    // The desktop changed which keys fire the actions, or whether any can: the tab shows
    // it again.
    void hotKeysChanged() { emit changed(); }
    void addApp(const QString& bundleID);
    void removeApp(const QString& bundleID);
    bool addSite(const QString& text);
    void removeSite(const QString& site);

    // One short line for a failed Rewind settings call.
    static QString describe(const RewindAPIError& error);
    // An application's name: the Name of its desktop file (when read in time), else the
    // name of an always-excluded one, else the identifier itself.
    static QString appName(const QString& bundleID);
    static std::optional<QString> normalizedSite(const QString& text);
    static QStringList builtInLabels();

signals:
    void changed();

private:
    void readBacklog();

    RewindCapture* capture_;
    HotKeys* hotKeys_;
    std::shared_ptr<OutboxStore> outbox_;
    Defaults& defaults_;
    std::unique_ptr<RewindSettingsEditor> editor_;
    std::optional<HotKeySpec> pauseHotkey_;
    std::optional<QString> pauseError_;
    qint64 waitingFrames_ = 0;
    qint64 waitingBytes_ = 0;
    QString forgetLine_;
};

} // namespace razu
