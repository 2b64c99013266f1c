#include "support/RewindOnTheDesktop.h"

#include "core/rewind/RewindSettingsCache.h"
#include "platform/linux/ProcessFacts.h"
#include "platform/linux/X11RewindStream.h"
#include "platform/linux/X11ScreenLookups.h"
#include "support/ClientFixture.h"

#include <QJsonDocument>
#include <QTest>

namespace razu::test {

platform::TextRecognition::Result NoTextRecognition::recognize(const QImage&) {
    return Result{QList<RewindScrubber::Line>{}, {}};
}

RewindCapture::Dependencies rewindOnTheDesktop(ClientFixture& f,
                                               std::shared_ptr<platform::ProcessFacts> processes) {
    if (!processes) processes = std::make_shared<platform::ProcessFacts>();
    std::shared_ptr<platform::ScreenLookups> lookups =
        platform::X11ScreenLookups::create(processes);
    RewindCapture::Dependencies deps;
    deps.defaults = f.defaults.get();
    deps.clock = &f.time;
    deps.lookups = lookups;
    deps.stream = std::make_shared<platform::X11RewindStream>(lookups, QByteArray(), processes);
    deps.recognition = std::make_shared<NoTextRecognition>();
    deps.tickOnTimer = false;
    return deps;
}

QList<std::pair<QJsonObject, QImage>> framesWhile(ClientFixture& f, RewindCapture& engine,
                                                  const std::function<void(int)>& step, int steps) {
    const qsizetype before = uploadedFrames(f).size();
    for (int i = 0; i < steps; ++i) {
        step(i);
        QTest::qWait(350);
        engine.tick();
        engine.drainProcessing();
    }
    (void)QTest::qWaitFor(
        [&] {
            engine.tick();
            engine.drainProcessing();
            return uploadedFrames(f).size() > before;
        },
        60000);
    return uploadedFrames(f).mid(before);
}

void storeRewindCapture(ClientFixture& f, const QJsonObject& capture) {
    const QByteArray raw =
        QJsonDocument(QJsonObject{{"version", 3}, {"capture", capture}, {"allowed", true}})
            .toJson(QJsonDocument::Compact);
    f.defaults->set("rewindSettingsByOwner",
                    *RewindSettingsCache::encode(
                        std::get<LoadedRewindSettings>(LoadedRewindSettings::decode(raw)),
                        *RewindIdentity::resolve(f.service.origin(), "tok-1", false).ownerKey()));
}

ForeignX11Window::Options classedWindow(const QRect& geometry, const QByteArray& instance,
                                        const QByteArray& windowClass) {
    ForeignX11Window::Options options;
    options.geometry = geometry;
    options.instance = instance;
    options.windowClass = windowClass;
    options.title = "window of " + windowClass;
    return options;
}

int greyAround(const QImage& image, QPoint p) {
    int sum = 0, count = 0;
    for (int y = p.y() - 4; y <= p.y() + 4; ++y) {
        for (int x = p.x() - 4; x <= p.x() + 4; ++x) {
            if (!image.rect().contains(x, y)) continue;
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return count ? sum / count : -1;
}

} // namespace razu::test
