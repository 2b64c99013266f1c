// Reading the text of one kept Rewind frame (1600 × 1000, the stream's largest) with the
// engine already loaded. Frames are kept at most every few seconds and read one at a time
// on the processing queue, so a busy frame should take a few seconds at most even on two
// cores (try `taskset -c 0,1`), and a frame with little or no text well under a second.
// Times that grow sharply as cores are taken away point at the engine's thread limit.

#include "platform/linux/TesseractTextRecognition.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace razu;
using razu::platform::TesseractTextRecognition;

namespace {

constexpr QSize frameSize(1600, 1000);

// A busy screen: a sidebar, a page of 14-pixel prose and a dark terminal panel.
QImage denseFrame() {
    QImage image(frameSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.fillRect(QRect(0, 0, 260, 1000), QColor(240, 240, 245));
    painter.setPen(Qt::black);
    for (int row = 0; row < 24; ++row)
        painter.drawText(QPoint(20, 40 + row * 38), QStringLiteral("Project %1").arg(row + 1));
    for (int row = 0; row < 40; ++row)
        painter.drawText(QPoint(300, 40 + row * 22),
                         QStringLiteral("Line %1 of the weekly report: the deploy of build %2 "
                                        "finished and the review of the release notes is due.")
                             .arg(row + 1)
                             .arg(4000 + row));
    painter.fillRect(QRect(1000, 600, 580, 380), QColor(32, 32, 40));
    painter.setPen(QColor(220, 220, 220));
    for (int row = 0; row < 14; ++row)
        painter.drawText(QPoint(1020, 640 + row * 24),
                         QStringLiteral("$ make test  # run %1: all tests passed").arg(row));
    return image;
}

// A few short labels on an otherwise empty window.
QImage sparseFrame() {
    QImage image(frameSize, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(40, 60), QStringLiteral("Inbox"));
    painter.drawText(QPoint(40, 120), QStringLiteral("Meeting moved to Thursday"));
    painter.drawText(QPoint(900, 500), QStringLiteral("No new messages"));
    return image;
}

QImage blankFrame() {
    QImage image(frameSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void readFrame(benchmark::State& state, const QImage& frame) {
    TesseractTextRecognition ocr;
    const auto warmUp = ocr.recognize(frame); // loads the model
    if (!warmUp.lines) {
        state.SkipWithError(qPrintable(warmUp.failure));
        return;
    }
    for (auto _ : state) {
        auto result = ocr.recognize(frame);
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = double(warmUp.lines->size());
}

void BM_RecognizeDenseFrame(benchmark::State& state) {
    readFrame(state, denseFrame());
}
BENCHMARK(BM_RecognizeDenseFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_RecognizeSparseFrame(benchmark::State& state) {
    readFrame(state, sparseFrame());
}
BENCHMARK(BM_RecognizeSparseFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_RecognizeBlankFrame(benchmark::State& state) {
    readFrame(state, blankFrame());
}
BENCHMARK(BM_RecognizeBlankFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; nothing is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
