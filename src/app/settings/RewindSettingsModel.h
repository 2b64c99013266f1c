#pragma once

#include "core/service/RazuCalls.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace razu {

class HotKeys;
class OutboxStore;
class RewindCapture;

// The editor of the service's Rewind settings. Only its wording of errors exists yet; the
// editing, saving and the pause chord come with the real Rewind tab. Main thread only.
class RewindSettingsModel : public QObject {
    Q_OBJECT
public:
    RewindSettingsModel(RewindCapture* capture, HotKeys* hotKeys,
                        std::shared_ptr<OutboxStore> outbox, QObject* parent = nullptr);

    // After the Rewind pause chord was rebound or unbound. Does nothing until set.
    std::function<void()> onPauseRebound = [] {};

    RewindCapture* capture() const { return capture_; }
    HotKeys* hotKeys() const { return hotKeys_; }
    const std::shared_ptr<OutboxStore>& outbox() const { return outbox_; }

    // One short line for a failed Rewind settings call.
    static QString describe(const RewindAPIError& error);

private:
    RewindCapture* capture_;
    HotKeys* hotKeys_;
    std::shared_ptr<OutboxStore> outbox_;
};

} // namespace razu
