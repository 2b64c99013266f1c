#include "app/shell/IntakeHandler.h"

#include "app/service/RazuClient.h"
#include "app/shell/Notifier.h"
#include "app/shell/ToastPanel.h"
#include "core/base/MainQueue.h"
#include "core/shell/Intake.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

namespace razu {

IntakeHandler::IntakeHandler(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
    if (!deps_.screen) deps_.screen = &IntakeHandler::screenUnderMouse;
}

QScreen* IntakeHandler::screenUnderMouse() {
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

std::optional<CaptureContext> IntakeHandler::context() const {
    return deps_.context ? deps_.context() : std::nullopt;
}

void IntakeHandler::reportSkipped(const QStringList& skipped) const {
    for (const QString& reason : skipped)
        deps_.notifier->error(reason);
}

bool IntakeHandler::performIntake(const QList<QUrl>& files, const QStringList& strings,
                                  const QString& kind) {
    RAZU_ASSERT_MAIN_THREAD();
    const Intake::Result result = Intake::handle(files, strings, kind);
    reportSkipped(result.skipped);
    if (result.captures.isEmpty()) {
        if (result.skipped.isEmpty()) deps_.notifier->error(QStringLiteral("Nothing to capture"));
        return false;
    }
    const QPointer<QScreen> screen = deps_.screen();
    const std::optional<CaptureContext> context = this->context();
    const std::shared_ptr<RazuClient> client = deps_.client();

    // The toast stands in for the "Snapped" notice only for a single dropped image.
    std::function<void(const Landed&)> toast;
    const auto& first = result.captures.first().parts;
    const auto* image =
        first.isEmpty() ? nullptr : std::get_if<SpoolPart::Image>(&first.first().value);
    if (kind == QLatin1String("drop") && result.captures.size() == 1 && image) {
        // Weakly held: the client keeps this completion until the item lands.
        std::weak_ptr<RazuClient> weakClient = client;
        toast = [toastPanel = deps_.toast, bytes = image->bytes, screen,
                 weakClient](const Landed& landed) {
            if (!toastPanel) return;
            toastPanel->show(QImage::fromData(bytes), landed.title, landed.count,
                             landed.firstMediaCardID, ToastPanel::noteThrough(weakClient.lock()),
                             screen);
        };
    }
    for (const Intake::Capture& capture : result.captures)
        client->razu(capture.kind, capture.parts, context, std::nullopt, std::nullopt, {}, toast);
    return true;
}

void IntakeHandler::performIntake(const QByteArray& imagePNG, const QString& kind) {
    RAZU_ASSERT_MAIN_THREAD();
    deps_.client()->razu(kind, {Intake::png(imagePNG)}, context());
}

void IntakeHandler::performVoiceIntake(const QByteArray& audio, const QString& transcript) {
    RAZU_ASSERT_MAIN_THREAD();
    const Intake::Result result = Intake::handle(
        audio, transcript, QStringLiteral("voice-note.wav"), QStringLiteral("audio/wav"));
    reportSkipped(result.skipped);
    if (result.captures.isEmpty()) return;
    const std::optional<CaptureContext> context = this->context();
    const std::shared_ptr<RazuClient> client = deps_.client();
    for (const Intake::Capture& capture : result.captures)
        client->razu(capture.kind, capture.parts, context);
}

void IntakeHandler::spoolMeeting(const QByteArray& audio, const QString& contentType,
                                 const QString& fileName, const QMap<QString, QString>& fields,
                                 std::function<void()> done) {
    RAZU_ASSERT_MAIN_THREAD();
    deps_.client()->razu(QStringLiteral("meeting"), {SpoolPart::file(audio, contentType, fileName)},
                         context(), QStringLiteral("meeting"), fields, std::move(done),
                         [](const Landed&) {});
}

} // namespace razu
