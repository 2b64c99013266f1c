#include "core/rewind/FrameHash.h"

#include <QImage>
#include <QList>
#include <QTest>

#include <functional>
#include <limits>

using namespace razu;

namespace {

using Bits = QList<quint64>;
constexpr quint64 all = ~quint64(0);

// A grey picture of the given size, each pixel set by `value(x, y)`.
QImage grayImage(int width, int height, const std::function<int(int, int)>& value) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar(value(x, y));
    }
    return image;
}

// The rows of the picture back to back: QImage pads each row to four bytes, the hash
// takes none.
QByteArray packed(const QImage& image) {
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width());
    return bytes;
}

// A 17 × 16 mid-grey picture with one dark pixel.
QByteArray oneDarkPixel(int x, int y) {
    return packed(grayImage(17, 16, [=](int px, int py) { return px == x && py == y ? 10 : 128; }));
}

Bits bitsOf(const FrameHash& hash) {
    return Bits(hash.bits.begin(), hash.bits.end());
}

} // namespace

class TestFrameHash : public QObject {
    Q_OBJECT
private slots:
    void compute_data() {
        QTest::addColumn<QByteArray>("gray");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Bits>("expected");

        const auto uniform = [](int, int) { return 128; };
        // Steps of 15 from 255 down: crosses 128, so a signed byte comparison would fail.
        const auto darkerToTheRight = [](int x, int) { return 255 - 15 * x; };
        const auto lighterToTheRight = [](int x, int) { return 15 * x; };

        QTest::newRow("uniform") << packed(grayImage(17, 16, uniform)) << 17 << 16
                                 << Bits{0, 0, 0, 0};
        QTest::newRow("darker to the right")
            << packed(grayImage(17, 16, darkerToTheRight)) << 17 << 16 << Bits{all, all, all, all};
        QTest::newRow("lighter to the right")
            << packed(grayImage(17, 16, lighterToTheRight)) << 17 << 16 << Bits{0, 0, 0, 0};
        QTest::newRow("darker downwards")
            << packed(grayImage(17, 16, [](int, int y) { return 255 - 15 * y; })) << 17 << 16
            << Bits{0, 0, 0, 0};
        // Bit 0 compares the first two pixels of the first row.
        QTest::newRow("second pixel dark") << oneDarkPixel(1, 0) << 17 << 16 << Bits{1, 0, 0, 0};
        // A dark first pixel makes its row lighter to the right: no bit.
        QTest::newRow("first pixel dark") << oneDarkPixel(0, 0) << 17 << 16 << Bits{0, 0, 0, 0};
        // Row 4 starts the second word: rows are 16 bits apart, though 17 bytes apart.
        QTest::newRow("row 4, second pixel dark")
            << oneDarkPixel(1, 4) << 17 << 16 << Bits{0, 1, 0, 0};
        QTest::newRow("row 3, last pixel dark")
            << oneDarkPixel(16, 3) << 17 << 16 << Bits{quint64(1) << 63, 0, 0, 0};
        QTest::newRow("last pixel dark")
            << oneDarkPixel(16, 15) << 17 << 16 << Bits{0, 0, 0, quint64(1) << 63};
        QTest::newRow("row 9, pixel 7 dark")
            << oneDarkPixel(7, 9) << 17 << 16 << Bits{0, 0, quint64(1) << (9 * 16 + 6 - 128), 0};
        // A step of one grey level counts; equal neighbours do not.
        QTest::newRow("one level darker")
            << packed(grayImage(17, 16, [](int x, int) { return x < 8 ? 101 : 100; })) << 17 << 16
            << Bits{0x0080'0080'0080'0080, 0x0080'0080'0080'0080, 0x0080'0080'0080'0080,
                    0x0080'0080'0080'0080};
        QTest::newRow("9 × 8 darker to the right")
            << packed(grayImage(9, 8, darkerToTheRight)) << 9 << 8 << Bits{all};
        QTest::newRow("25 × 24 uniform")
            << packed(grayImage(25, 24, uniform)) << 25 << 24 << Bits(9, 0);

        // Malformed input gives no hash.
        const QByteArray bytes272 = packed(grayImage(17, 16, uniform));
        QTest::newRow("16 × 16") << packed(grayImage(16, 16, uniform)) << 16 << 16 << Bits{};
        QTest::newRow("272 bytes called 16 × 17") << bytes272 << 16 << 17 << Bits{};
        QTest::newRow("271 bytes") << bytes272.left(271) << 17 << 16 << Bits{};
        QTest::newRow("273 bytes") << bytes272 + 'x' << 17 << 16 << Bits{};
        QTest::newRow("padded rows") << QByteArray(20 * 16, 'x') << 17 << 16 << Bits{};
        QTest::newRow("13 × 12: not whole words")
            << packed(grayImage(13, 12, uniform)) << 13 << 12 << Bits{};
        QTest::newRow("1 × 0") << QByteArray() << 1 << 0 << Bits{};
        QTest::newRow("negative") << QByteArray(56, 'x') << -7 << -8 << Bits{};
        QTest::newRow("height + 1 wrapped around")
            << QByteArray(64, 'x') << std::numeric_limits<int>::min()
            << std::numeric_limits<int>::max() << Bits{};
        // 65537 × 65536 wraps to 65536 in 32 bits.
        QTest::newRow("byte count wraps an int")
            << QByteArray(65536, 'x') << 65537 << 65536 << Bits{};
    }

    void compute() {
        QFETCH(QByteArray, gray);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Bits, expected);

        const auto hash = FrameHash::compute(gray, width, height);
        QCOMPARE(hash.has_value(), !expected.isEmpty());
        if (!hash) return;
        QCOMPARE(bitsOf(*hash), expected);
        QCOMPARE(hash->bitCount(), 64 * int(expected.size()));
    }

    void theRenderingIsSeventeenBySixteen() {
        QCOMPARE(FrameHash::side, 16);
        const auto hash = FrameHash::compute(QByteArray((FrameHash::side + 1) * FrameHash::side, 0),
                                             FrameHash::side + 1, FrameHash::side);
        QVERIFY(hash);
        QCOMPARE(hash->bitCount(), 256);
    }

    void distance_data() {
        QTest::addColumn<Bits>("a");
        QTest::addColumn<Bits>("b");
        QTest::addColumn<int>("expected");

        QTest::newRow("same") << Bits{1, 2, 3, 4} << Bits{1, 2, 3, 4} << 0;
        QTest::newRow("one bit") << Bits{0, 0, 0, 0} << Bits{0, 0, quint64(1) << 63, 0} << 1;
        QTest::newRow("bits in every word")
            << Bits{0b1011, 0, all, 0} << Bits{0b0001, 1, 0, 0} << 2 + 1 + 64;
        QTest::newRow("opposite") << Bits{0, all, 0, all} << Bits{all, 0, all, 0} << 256;
        QTest::newRow("one word against four") << Bits{0} << Bits{0, 0, 0, 0} << 256;
        QTest::newRow("four words against one") << Bits{0, 0, 0, 0} << Bits{0} << 256;
        QTest::newRow("one word against two") << Bits{all} << Bits{all, all} << 128;
        QTest::newRow("empty") << Bits{} << Bits{} << 0;
    }

    void distance() {
        QFETCH(Bits, a);
        QFETCH(Bits, b);
        QFETCH(int, expected);

        const FrameHash ha{{a.begin(), a.end()}};
        const FrameHash hb{{b.begin(), b.end()}};
        QCOMPARE(ha.distance(hb), expected);
        QCOMPARE(hb.distance(ha), expected);
    }

    // Pictures that look alike hash alike; a changed region moves the hash.
    void similarPicturesAreClose() {
        const auto scene = [](int shift, int x, int y) {
            const int base = (x * 37 + y * 91) % 200;
            return x >= 5 && x < 11 && y >= 5 && y < 11 ? 255 - base : base + shift;
        };
        const QImage large =
            grayImage(170, 160, [&](int x, int y) { return scene(0, x / 10, y / 10); });
        const auto thumbnail = [](const QImage& image) {
            return packed(image.scaled(17, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        };
        const auto a = FrameHash::compute(thumbnail(large), 17, 16);
        const auto brighter = FrameHash::compute(
            thumbnail(grayImage(170, 160, [&](int x, int y) { return scene(3, x / 10, y / 10); })),
            17, 16);
        const auto flipped = FrameHash::compute(thumbnail(large.mirrored(true, false)), 17, 16);
        QVERIFY(a && brighter && flipped);
        QVERIFY(a->distance(*brighter) < 13);
        QVERIFY(a->distance(*flipped) >= 13);
    }
};

QTEST_GUILESS_MAIN(TestFrameHash)
#include "TestFrameHash.moc"
