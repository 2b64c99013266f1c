#include "core/rewind/FrameHash.h"
#include "core/rewind/FrameScale.h"
#include "core/rewind/ScreenPixels.h"

#include <QImage>
#include <QTest>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

using namespace razu;
using ScreenPixels::PixelLayout;

namespace {

// The colours of the test picture: every pixel distinct enough that a swapped channel or a
// shifted row shows.
QRgb colourAt(int x, int y) {
    return qRgb((x * 37 + y * 11) & 0xff, (x * 5 + y * 53) & 0xff, (x * 101 + y * 7) & 0xff);
}

// Packs a channel value (0–255) into a mask of the layout, as a server would.
std::uint32_t place(int value, std::uint32_t mask) {
    const int shift = std::countr_zero(mask);
    const std::uint32_t top = (mask >> shift);
    return ((std::uint32_t(value) * top + 127) / 255) << shift;
}

// width × height pixels of colourAt in the layout, each 32-bit pixel's unused bits set to
// `junk`'s next value.
std::vector<std::uint8_t> serverBlock(int width, int height, const PixelLayout& layout,
                                      std::mt19937& junk) {
    const int stride = layout.stride(width);
    const int bytes = layout.bitsPerPixel / 8;
    std::vector<std::uint8_t> data(std::size_t(stride) * std::size_t(height), 0xa5);
    const std::uint32_t used = layout.red | layout.green | layout.blue;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = colourAt(x, y);
            std::uint32_t pixel = place(qRed(c), layout.red) | place(qGreen(c), layout.green) |
                                  place(qBlue(c), layout.blue);
            if (bytes == 4) pixel |= std::uint32_t(junk()) & ~used;
            std::uint8_t* p = data.data() + std::size_t(y) * stride + std::size_t(x) * bytes;
            for (int i = 0; i < bytes; ++i)
                p[i] = std::uint8_t(pixel >> (layout.lsbFirst ? 8 * i : 8 * (bytes - 1 - i)));
        }
    return data;
}

PixelLayout layout(int bits, int pad, bool lsbFirst, std::uint32_t red, std::uint32_t green,
                   std::uint32_t blue) {
    PixelLayout l;
    l.bitsPerPixel = bits;
    l.scanlinePad = pad;
    l.lsbFirst = lsbFirst;
    l.red = red;
    l.green = green;
    l.blue = blue;
    return l;
}

// The three ways a grab of a window with its own alpha leaves the RGB32 padding byte.
enum class Junk { zero, random, belowColour };

QImage junkFrame(QSize size, Junk junk, std::uint32_t seed) {
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb colour = colourAt(x, y) | 0x80808080u;
            std::uint32_t top = junk == Junk::random ? random() & 0xffu : 0u;
            if (junk == Junk::belowColour) top = 0x01u;
            row[x] = (colour & 0xffffffu) | (top << 24);
        }
    }
    return image;
}

QImage withTopByte(QImage image, std::uint32_t top) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = (row[x] & 0xffffffu) | (top << 24);
    }
    return image;
}

} // namespace

Q_DECLARE_METATYPE(PixelLayout)
Q_DECLARE_METATYPE(Junk)

class TestScreenPixels : public QObject {
    Q_OBJECT
private slots:
    void serverLayoutsReadAsOpaqueColours_data() {
        QTest::addColumn<PixelLayout>("layout");
        QTest::addColumn<int>("width");
        const bool little = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
        // The usual 24-bit screen: the pixels are RGB32 but for the byte the server leaves.
        QTest::newRow("32-bit native") << layout(32, 32, little, 0xff0000, 0xff00, 0xff) << 37;
        QTest::newRow("32-bit native, 3 wide")
            << layout(32, 32, little, 0xff0000, 0xff00, 0xff) << 3;
        QTest::newRow("32-bit other byte order")
            << layout(32, 32, !little, 0xff0000, 0xff00, 0xff) << 19;
        QTest::newRow("32-bit BGR") << layout(32, 32, true, 0xff, 0xff00, 0xff0000) << 21;
        QTest::newRow("24-bit packed, 32-bit pad")
            << layout(24, 32, true, 0xff0000, 0xff00, 0xff) << 5;
        QTest::newRow("24-bit packed, byte pad")
            << layout(24, 8, false, 0xff0000, 0xff00, 0xff) << 7;
        QTest::newRow("16-bit 565") << layout(16, 32, true, 0xf800, 0x07e0, 0x001f) << 9;
        QTest::newRow("30-bit deep") << layout(32, 32, true, 0x3ff00000, 0xffc00, 0x3ff) << 11;
    }
    void serverLayoutsReadAsOpaqueColours() {
        QFETCH(PixelLayout, layout);
        QFETCH(int, width);
        const int height = 6;
        std::mt19937 junk(3);
        const std::vector<std::uint8_t> data = serverBlock(width, height, layout, junk);

        // Written into a bigger image at an offset; what lies around stays as it was.
        QImage image(width + 4, height + 3, QImage::Format_RGB32);
        image.fill(qRgb(1, 2, 3));
        QVERIFY(ScreenPixels::convertInto(data.data(), data.size(), width, height, layout, image,
                                          QPoint(2, 1)));
        QVERIFY(ScreenPixels::isOpaque(image));
        // Channels of fewer than 8 bits lose their low bits; nothing else may differ.
        const int slack = std::popcount(layout.green) < 8 ? 8 : 1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb got = image.pixel(x + 2, y + 1);
                const QRgb want = colourAt(x, y);
                QVERIFY2(std::abs(qRed(got) - qRed(want)) <= slack &&
                             std::abs(qGreen(got) - qGreen(want)) <= slack &&
                             std::abs(qBlue(got) - qBlue(want)) <= slack,
                         qPrintable(QStringLiteral("(%1, %2): %3 for %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(got, 8, 16)
                                        .arg(want, 8, 16)));
            }
        QCOMPARE(image.pixel(0, 0), qRgb(1, 2, 3));
        QCOMPARE(image.pixel(width + 3, height + 2), qRgb(1, 2, 3));
    }

    void unreadableBlocksWriteNothing() {
        const PixelLayout native =
            layout(32, 32, Q_BYTE_ORDER == Q_LITTLE_ENDIAN, 0xff0000, 0xff00, 0xff);
        std::mt19937 junk(5);
        const std::vector<std::uint8_t> data = serverBlock(8, 4, native, junk);
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(qRgb(9, 9, 9));
        const QImage before = image;
        // Short data, a block that leaves the image, an image of another format, and layouts
        // no server sends.
        QVERIFY(!ScreenPixels::convertInto(data.data(), data.size() - 1, 8, 4, native, image,
                                           QPoint()));
        QVERIFY(!ScreenPixels::convertInto(data.data(), data.size(), 8, 4, native, image,
                                           QPoint(1, 0)));
        QVERIFY(!ScreenPixels::convertInto(data.data(), data.size(), 8, 4, native, image,
                                           QPoint(0, -1)));
        QVERIFY(
            !ScreenPixels::convertInto(data.data(), data.size(), 0, 4, native, image, QPoint()));
        QImage argb(8, 4, QImage::Format_ARGB32);
        QVERIFY(!ScreenPixels::convertInto(data.data(), data.size(), 8, 4, native, argb, QPoint()));
        for (const PixelLayout& odd :
             {layout(32, 0, true, 0xff0000, 0xff00, 0xff), layout(8, 32, true, 0xe0, 0x1c, 3),
              layout(32, 32, true, 0, 0xff00, 0xff), layout(32, 12, true, 0xff0000, 0xff00, 0xff)})
            QVERIFY(
                !ScreenPixels::convertInto(data.data(), data.size(), 8, 4, odd, image, QPoint()));
        QCOMPARE(image, before);
    }

    // A window's pixels laid over what lies beneath them, as a compositing manager blends
    // them: an opaque window covers, one with its own alpha covers as much as its alpha says
    // (a colour above its alpha saturates), and where its colours are not kept (drawn false)
    // only that cover is laid on, as black.
    void windowPixelsLayOverWhatLiesBeneath_data() {
        QTest::addColumn<quint32>("pixel");
        QTest::addColumn<bool>("ownAlpha");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<quint32>("beneath");
        QTest::addColumn<quint32>("result");
        QTest::newRow("opaque window")
            << 0xff123456u << false << true << 0xff808080u << 0xff123456u;
        QTest::newRow("opaque window, not kept")
            << 0xff123456u << false << false << 0xff808080u << 0xff000000u;
        QTest::newRow("own alpha, opaque")
            << 0xff123456u << true << true << 0xff808080u << 0xff123456u;
        QTest::newRow("own alpha, quarter black")
            << 0x40000000u << true << true << 0xff00ff00u << 0xff00bf00u;
        QTest::newRow("own alpha, half green over white")
            << 0x80008000u << true << true << 0xffffffffu << 0xff7fff7fu;
        QTest::newRow("own alpha, clear")
            << 0x00000000u << true << true << 0xff345678u << 0xff345678u;
        QTest::newRow("own alpha, colour above its alpha")
            << 0x20ffffffu << true << true << 0xff808080u << 0xffffffffu;
        QTest::newRow("own alpha, half, not kept")
            << 0x80ffffffu << true << false << 0xff808080u << 0xff404040u;
        QTest::newRow("own alpha, opaque, not kept")
            << 0xffffffffu << true << false << 0xff808080u << 0xff000000u;
        QTest::newRow("own alpha, clear, not kept")
            << 0x00ffffffu << true << false << 0xff808080u << 0xff808080u;
    }
    void windowPixelsLayOverWhatLiesBeneath() {
        QFETCH(quint32, pixel);
        QFETCH(bool, ownAlpha);
        QFETCH(bool, drawn);
        QFETCH(quint32, beneath);
        QFETCH(quint32, result);
        QImage screen(40, 30, QImage::Format_RGB32);
        screen.fill(beneath);
        QImage layer(20, 10, ownAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        layer.fill(pixel);
        // The layer lies at (10, 10); only part of it is laid on.
        const QRect part(12, 11, 5, 4);
        ScreenPixels::layOver(screen, layer, QPoint(10, 10), part, drawn);
        const auto stored = [&](int x, int y) {
            return reinterpret_cast<const QRgb*>(screen.constScanLine(y))[x];
        };
        QCOMPARE(stored(12, 11), result);
        QCOMPARE(stored(16, 14), result);
        QCOMPARE(stored(17, 14), beneath);
        QCOMPARE(stored(11, 11), beneath);
        // A part outside the layer or the screen changes nothing.
        const QImage before = screen;
        ScreenPixels::layOver(screen, layer, QPoint(10, 10), QRect(25, 10, 10, 5), drawn);
        ScreenPixels::layOver(screen, layer, QPoint(30, 25), QRect(30, 25, 20, 10), drawn);
        QCOMPARE(screen, before);
    }

    // A window drawn through a 32-bit visual is read with its alpha; only in the usual order.
    void windowAlphaIsRead() {
        const bool lsb = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
        const std::uint32_t pixels[] = {0x40102030u, 0xff405060u, 0x00000000u, 0x80808080u};
        const auto* data = reinterpret_cast<const std::uint8_t*>(pixels);
        QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
        QVERIFY(ScreenPixels::convertInto(data, sizeof pixels, 2, 2,
                                          layout(32, 32, lsb, 0xff0000, 0xff00, 0xff), image,
                                          QPoint()));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(reinterpret_cast<const QRgb*>(image.constScanLine(i / 2))[i % 2], pixels[i]);
        QVERIFY(!ScreenPixels::convertInto(data, sizeof pixels, 2, 2,
                                           layout(32, 32, lsb, 0xff, 0xff00, 0xff0000), image,
                                           QPoint()));
    }

    // Frames whose padding byte is not 0xff go through the steps that take frames in core:
    // made opaque, hashed (Qt's drawing read past its tables on such pixels) and scaled, and
    // each gives what the same picture with its padding at 0xff gives.
    // One pixel whose top byte is not 0xff, anywhere in a row of any width, makes the frame
    // not opaque: the check reads rows in several lanes at once and then their remainder.
    void onePixelBelowOpaqueIsFound() {
        for (const int width : {1, 3, 4, 5, 15, 16, 17, 31, 33, 64, 1921}) {
            QImage image(width, 3, QImage::Format_RGB32);
            image.fill(0xff336699);
            QVERIFY(ScreenPixels::isOpaque(image));
            for (int x = 0; x < width; ++x) {
                for (const QRgb top : {0x00u, 0x7fu, 0xfeu}) {
                    QImage copy = image;
                    // setPixel would make the pixel opaque.
                    reinterpret_cast<QRgb*>(copy.scanLine(1))[x] = (top << 24) | 0x336699u;
                    if (ScreenPixels::isOpaque(copy))
                        QFAIL(qPrintable(QStringLiteral("width %1, x %2, top byte %3 not found")
                                             .arg(width)
                                             .arg(x)
                                             .arg(top)));
                }
            }
        }
    }

    void foreignPaddingReadsAsTheOpaquePicture_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Junk>("junk");
        const std::pair<const char*, QSize> sizes[] = {
            {"1600x900", {1600, 900}}, {"1x1", {1, 1}},     {"17x16", {17, 16}},
            {"5x3", {5, 3}},           {"2x999", {2, 999}}, {"1921x1081", {1921, 1081}}};
        for (const auto& [name, size] : sizes) {
            QTest::addRow("%s, zero", name) << size << Junk::zero;
            QTest::addRow("%s, random", name) << size << Junk::random;
            QTest::addRow("%s, below colour", name) << size << Junk::belowColour;
        }
    }
    void foreignPaddingReadsAsTheOpaquePicture() {
        QFETCH(QSize, size);
        QFETCH(Junk, junk);
        const QImage frame = junkFrame(size, junk, 11);
        const QImage clean = withTopByte(frame, 0xff);
        QVERIFY(!ScreenPixels::isOpaque(frame));
        QVERIFY(ScreenPixels::isOpaque(clean));

        const QImage made = ScreenPixels::opaque(frame);
        QCOMPARE(made, clean);
        // An opaque image comes back as it is, without a copy.
        QCOMPARE(ScreenPixels::opaque(clean).constBits(), clean.constBits());

        const std::optional<FrameHash> hash = FrameHash::ofFrame(frame);
        QVERIFY(hash.has_value());
        QCOMPARE(hash, FrameHash::ofFrame(clean));

        // The stream's scaling of an opaque frame stays opaque.
        const QSize half((size.width() + 1) / 2, (size.height() + 1) / 2);
        const QImage scaled = FrameScale::areaScaled(made, half);
        QVERIFY(!scaled.isNull());
        QVERIFY(ScreenPixels::isOpaque(scaled));
        QCOMPARE(made.convertToFormat(QImage::Format_Grayscale8),
                 clean.convertToFormat(QImage::Format_Grayscale8));
    }
};

QTEST_GUILESS_MAIN(TestScreenPixels)
#include "TestScreenPixels.moc"
