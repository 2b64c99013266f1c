#include "core/voice/WAVCodec.h"

#include <QTest>
#include <QtEndian>

#include <limits>
#include <vector>

using namespace razu;

namespace {

quint32 u32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

} // namespace

class TestWAVCodec : public QObject {
    Q_OBJECT
private slots:
    void emptyFileIsTheHeader() {
        const QByteArray file = WAVEncode::data(std::vector<float>{}, 16000);
        QCOMPARE(file, hex("52494646"    // RIFF
                           "24000000"    // 36
                           "57415645"    // WAVE
                           "666d7420"    // "fmt "
                           "10000000"    // 16
                           "0100"        // PCM
                           "0100"        // mono
                           "803e0000"    // 16000
                           "007d0000"    // 32000
                           "0200"        // bytes per frame
                           "1000"        // bits per sample
                           "64617461"    // data
                           "00000000")); // 0
        QVERIFY(WAVEncode::samples(std::vector<float>{}).isEmpty());
    }

    void headerMatchesTheFile() {
        const QByteArray header = WAVEncode::header(16000, 16000);
        QCOMPARE(header.size(), 44);
        QCOMPARE(u32(header, 4), 32036u);
        QCOMPARE(u32(header, 40), 32000u);
        std::vector<float> second(16000);
        for (size_t i = 0; i < second.size(); ++i)
            second[i] = static_cast<float>(i % 200) / 100.0f - 1.0f;
        const QByteArray file = WAVEncode::data(second, 16000);
        QCOMPARE(file.size(), 44 + 32000);
        QCOMPARE(file.left(44), header);
        QCOMPARE(file.mid(44), WAVEncode::samples(second));
    }

    // Sizes that do not fit the 32-bit fields saturate instead of wrapping, and the
    // header stays 44 bytes, since the spool overwrites it in place.
    void headerLimits_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<quint32>("riffSize");
        QTest::addColumn<quint32>("rateField");
        QTest::addColumn<quint32>("byteRate");
        QTest::addColumn<quint32>("dataSize");
        const qint64 largest = (0xFFFFFFFFll - 36) / 2;
        QTest::newRow("largest count") << largest << qint64(16000) << quint32(0xFFFFFFFFu - 1)
                                       << 16000u << 32000u << quint32(0xFFFFFFFFu - 37);
        QTest::newRow("one past the largest") << largest + 1 << qint64(16000) << 0xFFFFFFFFu
                                              << 16000u << 32000u << quint32(0xFFFFFFFFu - 35);
        QTest::newRow("far beyond") << std::numeric_limits<qint64>::max() << qint64(16000)
                                    << 0xFFFFFFFFu << 16000u << 32000u << 0xFFFFFFFFu;
        QTest::newRow("negative count")
            << qint64(-5) << qint64(16000) << 36u << 16000u << 32000u << 0u;
        QTest::newRow("rate too large for its byte rate")
            << qint64(0) << qint64(3000000000) << 36u << 0x7FFFFFFFu << 0xFFFFFFFEu << 0u;
        QTest::newRow("negative rate") << qint64(0) << qint64(-1) << 36u << 0u << 0u << 0u;
    }

    void headerLimits() {
        QFETCH(qint64, count);
        QFETCH(qint64, rate);
        QFETCH(quint32, riffSize);
        QFETCH(quint32, rateField);
        QFETCH(quint32, byteRate);
        QFETCH(quint32, dataSize);
        const QByteArray header = WAVEncode::header(count, rate);
        QCOMPARE(header.size(), 44);
        QCOMPARE(u32(header, 4), riffSize);
        QCOMPARE(u32(header, 24), rateField);
        QCOMPARE(u32(header, 28), byteRate);
        QCOMPARE(u32(header, 40), dataSize);
    }

    void encodeClampsAndTruncates_data() {
        QTest::addColumn<float>("sample");
        QTest::addColumn<qint16>("code");
        QTest::newRow("full scale") << 1.0f << qint16(32767);
        QTest::newRow("above") << 2.0f << qint16(32767);
        QTest::newRow("negative full scale") << -1.0f << qint16(-32767);
        QTest::newRow("below") << -3.0f << qint16(-32767);
        QTest::newRow("zero") << 0.0f << qint16(0);
        QTest::newRow("truncated not rounded") << 0.99999f << qint16(32766);
        QTest::newRow("half") << 0.5f << qint16(16383);
        QTest::newRow("negative half") << -0.5f << qint16(-16383);
        QTest::newRow("below one step") << 1.0f / 32768.0f << qint16(0);
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << qint16(32767);
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << qint16(32767);
        QTest::newRow("negative infinite")
            << -std::numeric_limits<float>::infinity() << qint16(-32767);
    }

    void encodeClampsAndTruncates() {
        QFETCH(float, sample);
        QFETCH(qint16, code);
        const QByteArray bytes = WAVEncode::samples(std::vector<float>{sample});
        QCOMPARE(bytes.size(), 2);
        QCOMPARE(qFromLittleEndian<qint16>(bytes.constData()), code);
    }

    void decode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<float>>("samples");
        QTest::newRow("none") << QByteArray() << std::vector<float>{};
        QTest::newRow("one byte") << hex("ff") << std::vector<float>{};
        QTest::newRow("odd byte ignored") << hex("ff7f01") << std::vector<float>{1.0f};
        QTest::newRow("full scale") << hex("ff7f0180") << std::vector<float>{1.0f, -1.0f};
        QTest::newRow("code -32768") << hex("0080") << std::vector<float>{-32768.0f / 32767.0f};
        QTest::newRow("little-endian") << hex("0040") << std::vector<float>{16384.0f / 32767.0f};
    }

    void decode() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::vector<float>, samples);
        QCOMPARE(WAVDecode::samples(bytes), samples);
    }

    void decodeLooksForNoHeader() {
        const std::vector<float> pcm{0.25f, -0.75f};
        const std::vector<float> decoded = WAVDecode::samples(WAVEncode::data(pcm, 16000));
        QCOMPARE(decoded.size(), size_t(22 + 2));
        QCOMPARE(decoded[22], 8191.0f / 32767.0f); // trunc(0.25 × 32767)
        QCOMPARE(decoded[23], -24575.0f / 32767.0f);
    }
};

QTEST_APPLESS_MAIN(TestWAVCodec)
#include "TestWAVCodec.moc"
