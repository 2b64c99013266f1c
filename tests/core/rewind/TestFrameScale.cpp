#include "core/rewind/FrameScale.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

using namespace razu;

namespace {

// Small text in two fonts, a light and a dark theme, a one-pixel rule, and noise along the
// bottom, where every weight shows.
QImage screenOf(QSize from) {
    QImage screen(from, QImage::Format_RGB32);
    screen.fill(QColor(250, 250, 250));
    {
        QPainter painter(&screen);
        painter.fillRect(QRect(from.width() / 2, 0, from.width() / 2, from.height()),
                         QColor(30, 30, 36));
        for (int row = 0; row * 16 + 20 < from.height(); ++row) {
            QFont font(row % 2 ? QStringLiteral("DejaVu Sans Mono")
                               : QStringLiteral("DejaVu Sans"));
            font.setPixelSize(11 + row % 4);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(10, 20 + row * 16, QStringLiteral("deploy 4021 finished, token"));
            painter.setPen(QColor(220, 220, 220));
            painter.drawText(from.width() / 2 + 10, 20 + row * 16,
                             QStringLiteral("$ make test # all passed"));
        }
        painter.setPen(QColor(200, 40, 40));
        painter.drawLine(0, from.height() / 3, from.width(), from.height() / 3);
    }
    QRandomGenerator random(quint32(from.width()));
    for (int y = from.height() * 3 / 4; y < from.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(screen.scanLine(y));
        for (int x = 0; x < from.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return screen;
}

} // namespace

class TestFrameScale : public QObject {
    Q_OBJECT
private slots:
    // Screens the stream shrinks (and one a pixel short of even, which is stretched), each to
    // the stream's size; many taps a pixel (5K) take the plain path.
    void givesWhatQtsSmoothScalingGives_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("1080p") << QSize(1920, 1080) << QSize(1600, 900);
        QTest::newRow("1440p") << QSize(2560, 1440) << QSize(1600, 900);
        QTest::newRow("4k") << QSize(3840, 2160) << QSize(1600, 900);
        QTest::newRow("5k") << QSize(5120, 2880) << QSize(1600, 900);
        QTest::newRow("just over") << QSize(1601, 1001) << QSize(1600, 1000);
        QTest::newRow("odd") << QSize(1279, 799) << QSize(1280, 800);
    }

    void givesWhatQtsSmoothScalingGives() {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        const QImage screen = screenOf(from);
        const QImage ours = FrameScale::areaScaled(screen, to);
        QCOMPARE(ours.size(), to);
        QCOMPARE(ours.format(), QImage::Format_RGB32);
        // What the recognizer reads of a frame stays what it read before.
        QCOMPARE(ours, screen.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    void averagesWhatEachPixelCovers() {
        // Black and white columns, two pixels each, shrunk to a quarter across: each pixel
        // covers a black pair and a white one.
        QImage stripes(8, 4, QImage::Format_RGB32);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 4; ++y)
                stripes.setPixel(x, y, (x / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QImage half = FrameScale::areaScaled(stripes, QSize(2, 2));
        // Mid grey: the sums are cut, not rounded, so 127.5 comes out as 127.
        for (int x = 0; x < 2; ++x)
            QCOMPARE(qGray(half.pixel(x, 0)), 127);
        // A flat colour stays exact, whatever the ratio.
        QImage flat(1920, 1080, QImage::Format_ARGB32);
        flat.fill(qRgba(12, 200, 77, 255));
        const QImage shrunk = FrameScale::areaScaled(flat, QSize(1600, 900));
        QCOMPARE(shrunk.format(), QImage::Format_ARGB32);
        QCOMPARE(shrunk.pixel(0, 0), qRgba(12, 200, 77, 255));
        QCOMPARE(shrunk.pixel(1599, 899), qRgba(12, 200, 77, 255));
        QCOMPARE(shrunk.pixel(800, 450), qRgba(12, 200, 77, 255));
    }

    // A frame kept from an earlier screen, brought up to date where the screen changed, is
    // the frame the new screen gives: a clock in a corner, a cursor at the left edge, one
    // pixel, the right edge (read one pixel at a time), and a screen with many taps a pixel.
    void rescalesOnlyWhatChanged_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QRect>("changed");
        QTest::newRow("clock") << QSize(1920, 1080) << QRect(1800, 1040, 40, 20);
        QTest::newRow("cursor") << QSize(1920, 1080) << QRect(0, 300, 2, 17);
        QTest::newRow("pixel") << QSize(1920, 1080) << QRect(961, 7, 1, 1);
        QTest::newRow("right edge") << QSize(1920, 1080) << QRect(1913, 0, 7, 1080);
        QTest::newRow("5k") << QSize(5120, 2880) << QRect(2000, 1500, 333, 101);
    }

    void rescalesOnlyWhatChanged() {
        QFETCH(QSize, from);
        QFETCH(QRect, changed);
        const QSize to(1600, 900);
        QImage screen = screenOf(from);
        QImage frame = FrameScale::areaScaled(screen, to);
        const QImage before = frame;
        {
            QPainter painter(&screen);
            painter.fillRect(changed, QColor(20, 190, 60));
            painter.setPen(Qt::white);
            painter.drawText(changed, QStringLiteral("12:04"));
        }
        const QRect written = FrameScale::rescaleArea(screen, frame, changed);
        QCOMPARE(frame, FrameScale::areaScaled(screen, to));
        QVERIFY(frame != before);
        // Only the pixels under the change were written.
        QVERIFY(!written.isEmpty());
        QVERIFY(written.width() * written.height() <=
                (changed.width() + 4) * (changed.height() + 4));
        QVERIFY(QRect(QPoint(), to).contains(written));
    }

    void rescalesNothingOutside() {
        QImage screen = screenOf(QSize(1920, 1080));
        QImage frame = FrameScale::areaScaled(screen, QSize(1600, 900));
        QVERIFY(FrameScale::rescaleArea(screen, frame, QRect(1920, 0, 100, 100)).isEmpty());
        QVERIFY(FrameScale::rescaleArea(screen, frame, QRect()).isEmpty());
        // A frame areaScaled would not average is left to the caller.
        QImage same = screen;
        QVERIFY(FrameScale::rescaleArea(screen, same, QRect(0, 0, 10, 10)).isEmpty());
    }

    void refusesWhatItCannotScale() {
        QVERIFY(FrameScale::areaScaled(QImage(), QSize(2, 2)).isNull());
        QVERIFY(FrameScale::areaScaled(QImage(4, 4, QImage::Format_RGB32), QSize()).isNull());
        QVERIFY(
            FrameScale::areaScaled(QImage(4, 4, QImage::Format_Grayscale8), QSize(2, 2)).isNull());
    }
};

// Text is drawn with the fonts of a GUI application, which needs no display here.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestFrameScale test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestFrameScale.moc"
