#pragma once

#include "core/shell/CaptureContext.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QScreen;

namespace razu {

class Notifier;
class RazuClient;
class ToastPanel;

// What the user hands the application, queued in the outbox: drops on the hub, the
// Services method's files, texts and images, finished voice notes and finished meetings.
// Skipped items are reported as error notifications. Main thread only.
class IntakeHandler {
public:
    struct Dependencies {
        // The upload client, built on first use by its owner.
        std::function<std::shared_ptr<RazuClient>()> client;
        std::shared_ptr<Notifier> notifier;
        // The toast for a single dropped image once it has landed; may be null.
        QPointer<ToastPanel> toast;
        // The context of captures that carry one only when the user opted in.
        std::function<std::optional<CaptureContext>()> context;
        // The screen the toast goes to; by default the one under the pointer.
        std::function<QScreen*()> screen;
    };

    explicit IntakeHandler(Dependencies dependencies);

    // Files and texts, one outbox item each under the kind ("drop" or "service"). True
    // when at least one was queued. A single dropped image shows the toast when it lands.
    bool performIntake(const QList<QUrl>& files, const QStringList& strings, const QString& kind);
    // One PNG image as one item.
    void performIntake(const QByteArray& imagePNG, const QString& kind);
    // A voice note: the WAV recording and the text the user left.
    void performVoiceIntake(const QByteArray& audio, const QString& transcript);
    // A finished meeting: its audio as one "meeting" item with the controller's fields;
    // done runs once the outbox holds the item, and no "Snapped" notice follows its landing.
    void spoolMeeting(const QByteArray& audio, const QString& contentType, const QString& fileName,
                      const QMap<QString, QString>& fields, std::function<void()> done);

    // The screen that holds the mouse pointer, else the primary one.
    static QScreen* screenUnderMouse();

private:
    std::optional<CaptureContext> context() const;
    void reportSkipped(const QStringList& skipped) const;

    Dependencies deps_;
};

} // namespace razu
