#include "core/voice/MixSpool.h"
#include "core/voice/WAVCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace razu;

namespace {

// As the meeting recorder makes it: the engine is given 29.4 s of a window.
MeetingChunker meetingChunker() {
    return MeetingChunker(16000, 30, 1, 0.5, 29.4);
}

std::shared_ptr<MixSpool> makeSpool(const QString& path) {
    auto made = MixSpool::create(path, meetingChunker());
    if (auto* error = std::get_if<QString>(&made)) qFatal("spool: %s", qPrintable(*error));
    return std::get<std::shared_ptr<MixSpool>>(made);
}

std::vector<float> constant(std::size_t n, float value) {
    return std::vector<float>(n, value);
}

quint32 u32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A spool file over a real one that fails the writes it is told to fail.
class FlakySpoolFile final : public SpoolFile {
public:
    explicit FlakySpoolFile(std::unique_ptr<SpoolFile> real)
        : real_(std::move(real)) {}

    bool failData = false;   // writes past the header
    bool failHeader = false; // writes at offset 0
    QList<qint64> offsets;   // of every successful write

    std::optional<QString> writeAt(qint64 offset, const QByteArray& bytes) override {
        if (offset == 0 ? failHeader : failData) {
            // A write that got half way, as a full disk leaves it.
            real_->writeAt(offset, bytes.left(bytes.size() / 2 + 1));
            return QStringLiteral("No space left on device");
        }
        offsets << offset;
        return real_->writeAt(offset, bytes);
    }
    std::optional<QString> truncate(qint64 size) override { return real_->truncate(size); }
    std::optional<QString> close() override { return real_->close(); }

private:
    std::unique_ptr<SpoolFile> real_;
};

struct Flaky {
    std::shared_ptr<MixSpool> spool;
    FlakySpoolFile* file = nullptr;
};

Flaky makeFlaky(const QString& path) {
    auto made = SpoolFile::create(path);
    auto real = std::move(std::get<std::unique_ptr<SpoolFile>>(made));
    real->writeAt(0, WAVEncode::header(0, 16000));
    auto flaky = std::make_unique<FlakySpoolFile>(std::move(real));
    Flaky result;
    result.file = flaky.get();
    result.spool = std::make_shared<MixSpool>(path, std::move(flaky), meetingChunker());
    return result;
}

} // namespace

class TestMixSpool : public QObject {
    Q_OBJECT
private slots:
    void mixesAndClamps_data() {
        QTest::addColumn<float>("mic");
        QTest::addColumn<float>("system");
        QTest::addColumn<qint16>("code");
        QTest::newRow("0.8 + 0.7 is full scale") << 0.8f << 0.7f << qint16(32767);
        QTest::newRow("-0.8 - 0.7 is negative full scale") << -0.8f << -0.7f << qint16(-32767);
        QTest::newRow("0.25 + 0.25") << 0.25f << 0.25f << qint16(16383);
        QTest::newRow("cancelling") << 0.5f << -0.5f << qint16(0);
    }
    void mixesAndClamps() {
        QFETCH(float, mic);
        QFETCH(float, system);
        QFETCH(qint16, code);
        QTemporaryDir dir;
        const QString path = dir.filePath("meeting.wav");
        auto spool = makeSpool(path);
        spool->processSystem(constant(4, system));
        spool->processMic(constant(4, mic));
        QCOMPARE(spool->written(), 4);
        const QByteArray bytes = fileBytes(path);
        QCOMPARE(bytes.size(), 44 + 8);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * i), code);
    }

    // The microphone is the clock: system audio fills only as much of a block as is
    // waiting, and the rest of the block is the microphone alone.
    void systemFillsThePartOfTheBlockItHas() {
        std::vector<float> mic = constant(2048, 0.1f);
        const std::vector<float> system = constant(500, 0.2f);
        QCOMPARE(MeetingMix::mixInto(mic, system), std::size_t(500));
        QCOMPARE(mic[0], 0.3f);
        QCOMPARE(mic[499], 0.3f);
        QCOMPARE(mic[500], 0.1f);
        QCOMPARE(mic[2047], 0.1f);

        QTemporaryDir dir;
        auto spool = makeSpool(dir.filePath("m.wav"));
        spool->processSystem(system);
        QCOMPARE(spool->systemQueued(), std::size_t(500));
        spool->processMic(constant(2048, 0.1f));
        QCOMPARE(spool->systemQueued(), std::size_t(0));
        // A short block uses only what it needs; the rest waits for the next one.
        spool->processSystem(system);
        spool->processMic(constant(200, 0.1f));
        QCOMPARE(spool->systemQueued(), std::size_t(300));
    }

    // Two seconds of system audio with a silent microphone: only the newest second waits.
    void systemBacklogKeepsTheNewestSecond() {
        std::vector<float> backlog;
        for (int block = 0; block < 20; ++block) {
            std::vector<float> samples(1600);
            for (int i = 0; i < 1600; ++i)
                samples[i] = float(block * 1600 + i);
            MeetingMix::queueSystem(backlog, samples);
        }
        QCOMPARE(backlog.size(), std::size_t(16000));
        QCOMPARE(backlog.front(), 16000.0f);
        QCOMPARE(backlog.back(), 31999.0f);

        std::vector<float> big(20000);
        for (int i = 0; i < 20000; ++i)
            big[i] = float(i);
        MeetingMix::queueSystem(backlog, big);
        QCOMPARE(backlog.size(), std::size_t(16000));
        QCOMPARE(backlog.front(), 4000.0f);
    }

    // Every window is announced only once all its samples are in the file, and can be read
    // back from it right then; the header is for 0 samples until the end, then 36 + 2n.
    void windowsFollowTheWrites() {
        QTemporaryDir dir;
        const QString path = dir.filePath("meeting-X.wav");
        auto spool = makeSpool(path);
        QCOMPARE(QFileInfo(path).size(), 44);
        QCOMPARE(QFileInfo(path).permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());

        QList<ChunkWindow> windows;
        bool readable = true;
        spool->setOnChunk([&](const ChunkWindow& window) {
            windows << window;
            if (QFileInfo(path).size() < 44 + 2 * window.end) readable = false;
            const auto pcm = MixSpool::readPCM(path, window);
            if (qint64(pcm.size()) != window.count()) readable = false;
            // The samples carry their own index (in steps of 1/32767).
            if (pcm.empty() || qRound(pcm.front() * 32767) != int(window.start % 30000))
                readable = false;
        });
        // 61 s in blocks of 2048: two full windows while recording, the tail at the end.
        const qint64 total = 61 * 16000;
        qint64 at = 0;
        while (at < total) {
            const qint64 n = std::min<qint64>(2048, total - at);
            std::vector<float> block(n);
            for (qint64 i = 0; i < n; ++i)
                block[i] = (float((at + i) % 30000) + 0.5f) / 32767.0f;
            spool->processMic(block);
            at += n;
        }
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[0], (ChunkWindow{0, 480000}));
        QCOMPARE(windows[1], (ChunkWindow{464000, 944000}));
        QCOMPARE(u32(fileBytes(path), 4), 36u);

        const auto finished = spool->finish();
        QVERIFY(readable);
        QCOMPARE(windows.size(), 3);
        QCOMPARE(windows[2], (ChunkWindow{928000, total}));
        QCOMPARE(finished.file, path);
        QCOMPARE(finished.written, total);
        QVERIFY(!finished.headerError);
        const QByteArray bytes = fileBytes(path);
        QCOMPARE(bytes.size(), 44 + 2 * total);
        QCOMPARE(u32(bytes, 4), quint32(36 + 2 * total));
        QCOMPARE(u32(bytes, 40), quint32(2 * total));
        QCOMPARE(bytes.left(44), WAVEncode::header(total, 16000));

        // Finished: later blocks are not taken and a second finish changes nothing.
        spool->processMic(constant(2048, 0.5f));
        QCOMPARE(spool->finish().written, total);
        QCOMPARE(windows.size(), 3);
        QCOMPARE(QFileInfo(path).size(), 44 + 2 * total);
    }

    void shortRecordingsAndTheTail_data() {
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<int>("windows");
        QTest::newRow("7999: none") << qint64(7999) << 0;
        QTest::newRow("8000: the tail") << qint64(8000) << 1;
        QTest::newRow("470400: the tail") << qint64(470400) << 1;
        // Longer than the engine hears: the tail in two windows.
        QTest::newRow("479999: the tail cut") << qint64(479999) << 2;
        QTest::newRow("nothing") << qint64(0) << 0;
    }
    void shortRecordingsAndTheTail() {
        QFETCH(qint64, samples);
        QFETCH(int, windows);
        QTemporaryDir dir;
        const QString path = dir.filePath("m.wav");
        auto spool = makeSpool(path);
        QList<ChunkWindow> seen;
        spool->setOnChunk([&](const ChunkWindow& window) { seen << window; });
        for (qint64 at = 0; at < samples; at += 4000)
            spool->processMic(constant(std::min<qint64>(4000, samples - at), 0.1f));
        QVERIFY(seen.isEmpty());
        QCOMPARE(spool->finish().written, samples);
        QCOMPARE(seen.size(), windows);
        if (windows == 1) QCOMPARE(seen[0], (ChunkWindow{0, samples}));
        if (windows == 2) QCOMPARE(seen, (QList<ChunkWindow>{{0, 470400}, {454400, samples}}));
        QCOMPARE(u32(fileBytes(path), 40), quint32(2 * samples));
    }

    // Paused: the microphone goes to the sinks but not into the file, the system backlog
    // queued at the pause is gone and system audio arriving meanwhile is not kept.
    void pauseKeepsTimeOutOfTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.wav");
        auto spool = makeSpool(path);
        std::vector<std::vector<float>> heard;
        spool->addSink(QUuid::createUuid(),
                       [&](const std::vector<float>& s) { heard.push_back(s); });

        spool->processMic(constant(1000, 0.1f));
        spool->processSystem(constant(800, 0.2f));
        spool->pause();
        QVERIFY(spool->paused());
        QCOMPARE(spool->systemQueued(), std::size_t(0));
        for (int i = 0; i < 10; ++i) {
            spool->processSystem(constant(1600, 0.2f));
            spool->processMic(constant(1600, 0.3f));
        }
        QCOMPARE(spool->written(), 1000);
        QCOMPARE(spool->systemQueued(), std::size_t(0));
        QCOMPARE(heard.size(), std::size_t(11));
        spool->resume();
        spool->processMic(constant(500, 0.4f));
        QCOMPARE(spool->written(), 1500);
        // After the pause the microphone is alone: nothing of the old backlog was mixed in.
        const QByteArray bytes = fileBytes(path);
        QCOMPARE(bytes.size(), 44 + 2 * 1500);
        QCOMPARE(qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * 1000), qint16(13106));
    }

    // Sinks hear the microphone before mixing, until removed.
    void sinksHearTheMicrophone() {
        QTemporaryDir dir;
        auto spool = makeSpool(dir.filePath("m.wav"));
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        std::vector<float> gotA, gotB;
        spool->addSink(
            a, [&](const std::vector<float>& s) { gotA.insert(gotA.end(), s.begin(), s.end()); });
        spool->addSink(
            b, [&](const std::vector<float>& s) { gotB.insert(gotB.end(), s.begin(), s.end()); });
        spool->processSystem(constant(100, 0.5f));
        spool->processMic(constant(100, 0.25f));
        QCOMPARE(gotA, constant(100, 0.25f));
        QCOMPARE(gotB, constant(100, 0.25f));
        spool->removeSink(a);
        // The same id replaces the sink stored under it.
        std::vector<float> gotC;
        spool->addSink(
            b, [&](const std::vector<float>& s) { gotC.insert(gotC.end(), s.begin(), s.end()); });
        spool->processMic(constant(10, 0.25f));
        QCOMPARE(gotA.size(), std::size_t(100));
        QCOMPARE(gotB.size(), std::size_t(100));
        QCOMPARE(gotC.size(), std::size_t(10));
    }

    // A failed write loses that block only: it is reported once, not counted, covered by no
    // window, and the recording goes on with the next block in its place.
    void failedWritesAreReportedOnceAndRecordingGoesOn() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.wav");
        auto [spool, file] = makeFlaky(path);
        QStringList failures;
        QList<ChunkWindow> windows;
        spool->setOnWriteFailed([&](const QString& reason) { failures << reason; });
        spool->setOnChunk([&](const ChunkWindow& w) { windows << w; });

        spool->processMic(constant(4000, 0.1f));
        file->failData = true;
        spool->processMic(constant(4000, 0.9f));
        spool->processMic(constant(4000, 0.9f));
        QCOMPARE(failures, QStringList{"No space left on device"});
        QCOMPARE(spool->written(), 4000);
        file->failData = false;
        spool->processMic(constant(4000, 0.2f));
        QCOMPARE(spool->written(), 8000);
        QCOMPARE(file->offsets.back(), 44 + 2 * 4000);

        const auto finished = spool->finish();
        QCOMPARE(finished.written, 8000);
        QVERIFY(!finished.headerError);
        QCOMPARE(windows, (QList<ChunkWindow>{{0, 8000}}));
        // No trace of the half-written blocks: exactly the counted samples, in order.
        const QByteArray bytes = fileBytes(path);
        QCOMPARE(bytes.size(), 44 + 2 * 8000);
        const auto pcm = MixSpool::readPCM(path, {0, 8000});
        QCOMPARE(qRound(pcm[3999] * 32767), 3276);
        QCOMPARE(qRound(pcm[4000] * 32767), 6553);
        QCOMPARE(failures.size(), 1);
    }

    // A header that cannot be rewritten is reported with the count; the samples are still
    // read by position, whatever the header says.
    void failedHeaderRewriteIsReported() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.wav");
        auto [spool, file] = makeFlaky(path);
        spool->processMic(constant(9000, 0.5f));
        file->failHeader = true;
        const auto finished = spool->finish();
        QCOMPARE(finished.written, 9000);
        QCOMPARE(finished.headerError, QString("No space left on device"));
        QCOMPARE(spool->finish().headerError, finished.headerError);
        QCOMPARE(u32(fileBytes(path), 40), 0u); // the header still says nothing
        const auto pcm = MixSpool::readPCM(path, {0, finished.written});
        QCOMPARE(pcm.size(), std::size_t(9000));
        QCOMPARE(pcm.back(), 16383.0f / 32767.0f);
    }

    void readPCMOnBadInput() {
        QTemporaryDir dir;
        QVERIFY(MixSpool::readPCM(dir.filePath("missing.wav"), {0, 10}).empty());
        const QString path = dir.filePath("short.wav");
        auto spool = makeSpool(path);
        spool->processMic(constant(100, 0.5f));
        spool->finish();
        QCOMPARE(MixSpool::readPCM(path, {90, 200}).size(), std::size_t(10));
        QVERIFY(MixSpool::readPCM(path, {200, 300}).empty());
        QVERIFY(MixSpool::readPCM(path, {50, 50}).empty());
        QVERIFY(MixSpool::readPCM(path, {-5, 10}).empty());
    }

    void spoolFileIsPrivateAndReplacesAnOldOne() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.wav");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(1000, 'x'));
            old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        }
        auto spool = makeSpool(path);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(QFileInfo(path).size(), 44);
        auto made = MixSpool::create(dir.filePath("no/such/folder/m.wav"), meetingChunker());
        QVERIFY(std::holds_alternative<QString>(made));
        QCOMPARE(std::get<QString>(made), QString("No such file or directory"));
    }
};

QTEST_GUILESS_MAIN(TestMixSpool)
#include "TestMixSpool.moc"
