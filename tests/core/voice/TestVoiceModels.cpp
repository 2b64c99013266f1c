#include "core/settings/SettingsForms.h"
#include "core/voice/VoiceModels.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace razu;

class TestVoiceModels : public QObject {
    Q_OBJECT
private slots:
    void theTableOfVariants() {
        const QList<VoiceVariant>& table = voiceModels::variants();
        QCOMPARE(table.size(), 3);
        // The sizes are those of the files each download brings (the default's id names
        // another size).
        QCOMPARE(table[0], (VoiceVariant{"openai_whisper-large-v3-v20240930_turbo_632MB",
                                         "large-v3 turbo (quantized)", "1.0 GB",
                                         QStringLiteral("fastest decode — the default")}));
        QCOMPARE(table[1], (VoiceVariant{"openai_whisper-large-v3-v20240930", "large-v3 turbo",
                                         "3.2 GB", "more accurate Czech, still fast"}));
        QCOMPARE(table[2], (VoiceVariant{"openai_whisper-large-v3", "large-v3", "6.2 GB",
                                         QStringLiteral("best accuracy, 2–3× slower decode")}));
        QCOMPARE(voiceModels::defaultVariant, table[0].id);
        // The settings read the same table.
        QCOMPARE(&VoiceForm::variants(), &table);
    }

    void sizeLabels_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << qint64(0) << "0 MB";
        QTest::newRow("megabytes") << qint64(631'600'000) << "632 MB";
        QTest::newRow("just under a gigabyte") << qint64(999'400'000) << "999 MB";
        QTest::newRow("rounds up to a gigabyte") << qint64(999'600'000) << "1.0 GB";
        QTest::newRow("gigabytes") << qint64(1'036'613'791) << "1.0 GB";
        QTest::newRow("one decimal") << qint64(6'184'418'730) << "6.2 GB";
    }
    void sizeLabels() {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QCOMPARE(voiceModels::sizeLabel(bytes), label);
    }

    // Every variant can be fetched, every file is checked by something, and what the
    // recogniser loads is among the files.
    void theCatalogueCoversEveryVariant() {
        for (const VoiceVariant& variant : voiceModels::variants()) {
            const auto release = voiceModels::release(voiceModels::catalogue(), variant.id);
            QVERIFY2(release, qPrintable(variant.id));
            QCOMPARE(release->revision.size(), 40);
            QStringList names;
            for (const voiceModels::ModelFile& file : release->files) {
                names << file.name;
                QVERIFY(file.size > 0);
                QVERIFY(file.sha256.isEmpty() || voiceModels::declaredSha256(file.sha256));
                QCOMPARE(file.sha256, file.sha256.toLower());
                if (!file.sizeIsEstimate) QVERIFY(!file.sha256.isEmpty());
            }
            QVERIFY(names.contains(release->encoder));
            QVERIFY(names.contains(release->decoder));
            QVERIFY(names.contains(release->tokens));
        }
        QVERIFY(!voiceModels::release(voiceModels::catalogue(), "openai_whisper-tiny"));
        // The quantized variant is the int8 export.
        const auto quantized =
            voiceModels::release(voiceModels::catalogue(), voiceModels::defaultVariant);
        QVERIFY(quantized->encoder.contains(".int8."));
        QVERIFY(quantized->decoder.contains(".int8."));
        QCOMPARE(quantized->totalBytes(), qint64(674716297) + 361080764 + 816730);
    }

    void variantIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("a variant") << "openai_whisper-large-v3" << true;
        QTest::newRow("dots inside a name") << "model.v2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("absolute") << "/etc" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("parent inside") << "a..b" << false;
        QTest::newRow("newline") << "a\nb" << false;
        QTest::newRow("tab") << "\t" << false;
        QTest::newRow("nul") << QString(QChar(0)) << false;
        QTest::newRow("delete") << QString("a") + QChar(0x7f) << false;
        QTest::newRow("C1 control") << QString("a") + QChar(0x85) << false;
    }
    void variantIds() {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(voiceModels::isSafeVariantId(id), safe);
    }

    void fileUrls_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("url");
        QTest::newRow("the hub") << "https://huggingface.co"
                                 << "turbo-tokens.txt"
                                 << "https://huggingface.co/o/r/resolve/0123/turbo-tokens.txt";
        QTest::newRow("trailing slash and a prefix")
            << "http://127.0.0.1:8080/hub/"
            << "a.onnx"
            << "http://127.0.0.1:8080/hub/o/r/resolve/0123/a.onnx";
        QTest::newRow("encoded name") << "https://h.example"
                                      << "a b?#.txt"
                                      << "https://h.example/o/r/resolve/0123/a%20b%3F%23.txt";
    }
    void fileUrls() {
        QFETCH(QString, endpoint);
        QFETCH(QString, file);
        QFETCH(QString, url);
        voiceModels::ModelRelease release;
        release.repository = "o/r";
        release.revision = "0123";
        QCOMPARE(voiceModels::fileUrl(QUrl(endpoint), release, file).toString(QUrl::FullyEncoded),
                 url);
    }

    void declarations() {
        const QByteArray digest =
            "746f879ecf066450ab0cdecc05383380b85157270ff6c0a9fb7cfdd917036e12";
        QCOMPARE(voiceModels::declaredSha256('"' + digest + '"'), digest);
        QCOMPARE(voiceModels::declaredSha256("W/\"" + digest.toUpper() + '"'), digest);
        QCOMPARE(voiceModels::declaredSha256(digest), digest);
        QVERIFY(!voiceModels::declaredSha256("\"0a1b2c3d\"")); // a git blob id, not a digest
        QVERIFY(!voiceModels::declaredSha256('"' + digest.left(63) + "g\""));
        QVERIFY(!voiceModels::declaredSha256(""));

        QCOMPARE(voiceModels::declaredSize("2600325120"), qint64(2600325120));
        QCOMPARE(voiceModels::declaredSize(" 12 "), qint64(12));
        QVERIFY(!voiceModels::declaredSize("-1"));
        QVERIFY(!voiceModels::declaredSize("1e9"));
        QVERIFY(!voiceModels::declaredSize("99999999999999999999"));
        QVERIFY(!voiceModels::declaredSize(""));
    }

    void progressFractions() {
        QCOMPARE(voiceModels::progressFraction(0, 100), 0.0);
        QCOMPARE(voiceModels::progressFraction(50, 100), 0.5);
        QCOMPARE(voiceModels::progressFraction(150, 100), 1.0); // an estimate fell short
        QCOMPARE(voiceModels::progressFraction(10, 0), 0.0);
        QCOMPARE(voiceModels::progressFraction(-5, 100), 0.0);
        const double big = voiceModels::progressFraction(std::numeric_limits<qint64>::max(),
                                                         std::numeric_limits<qint64>::max());
        QVERIFY(std::isfinite(big));
        QCOMPARE(big, 1.0);
    }
};

QTEST_GUILESS_MAIN(TestVoiceModels)
#include "TestVoiceModels.moc"
