#pragma once

#include "app/rewind/RewindCapture.h"
#include "platform/TextRecognition.h"
#include "support/ForeignX11Window.h"

#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <utility>

namespace razu::platform {
class ProcessFacts;
}

namespace razu::test {

struct ClientFixture;

// What the Rewind tests on the headless desktop share: the engine on the real look-ups and
// stream, and the windows and frames they look at.

// Reads no text from any frame.
class NoTextRecognition final : public platform::TextRecognition {
public:
    Result recognize(const QImage&) override;
};

// The engine's dependencies on the test display: the real look-ups and stream sharing one
// store of process facts (a store of their own when none is given), no text recognition,
// ticks driven by the test.
RewindCapture::Dependencies
rewindOnTheDesktop(ClientFixture& f, std::shared_ptr<platform::ProcessFacts> processes = nullptr);

// Rewind's settings of the fixture's signed-in account ("tok-1") with this capture group,
// allowed, as the engine finds them in its cache at start.
void storeRewindCapture(ClientFixture& f, const QJsonObject& capture);

// The frames uploaded while `step` runs `steps` times, each followed by a tick after 350 ms,
// and then until one more came in (up to a minute: text recognition is slow on a loaded
// machine).
QList<std::pair<QJsonObject, QImage>> framesWhile(ClientFixture& f, RewindCapture& engine,
                                                  const std::function<void(int)>& step, int steps);

// A window with the class and instance its WM_CLASS gives, titled after the class.
ForeignX11Window::Options classedWindow(const QRect& geometry, const QByteArray& instance,
                                        const QByteArray& windowClass);

// The mean grey of a small square around a point of the image; -1 outside it.
int greyAround(const QImage& image, QPoint p);

} // namespace razu::test
