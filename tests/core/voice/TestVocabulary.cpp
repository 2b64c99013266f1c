#include "core/voice/Vocabulary.h"
#include "core/voice/VoiceLanguage.h"

#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;

namespace {

using Entries = QList<VocabEntry>;

VocabEntry entry(const char* canonical, std::initializer_list<const char*> variants) {
    VocabEntry e{QString::fromUtf8(canonical), {}};
    for (const char* v : variants)
        e.variants.append(QString::fromUtf8(v));
    return e;
}

} // namespace

Q_DECLARE_METATYPE(Entries)

class TestVocabulary : public QObject {
    Q_OBJECT
private slots:
    void apply_data() {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        const Entries builtIn{VocabEntry::builtIn()};

        QTest::newRow("whole word, any case")
            << builtIn << QStringLiteral("Briskel is here") << QStringLiteral("brisquel is here");
        QTest::newRow("accented variant")
            << builtIn << QStringLiteral("BRÍSQUEL.") << QStringLiteral("brisquel.");
        QTest::newRow("letter after")
            << builtIn << QStringLiteral("briskels") << QStringLiteral("briskels");
        QTest::newRow("letter before")
            << builtIn << QStringLiteral("xbriskel") << QStringLiteral("xbriskel");
        QTest::newRow("punctuation around")
            << builtIn << QStringLiteral("briskel, (briskel) briskel-app")
            << QStringLiteral("brisquel, (brisquel) brisquel-app");
        QTest::newRow("digit is part of the word") << builtIn << QStringLiteral("briskel2 2briskel")
                                                   << QStringLiteral("briskel2 2briskel");
        QTest::newRow("letters of other scripts bound words")
            << builtIn << QStringLiteral("čbriskel briskelж 日briskel briskel")
            << QStringLiteral("čbriskel briskelж 日briskel brisquel");
        QTest::newRow("a number of another script bounds words")
            << builtIn << QStringLiteral("briskel٣") << QStringLiteral("briskel٣");
        QTest::newRow("every match") << builtIn << QStringLiteral("briskel briskel briskel")
                                     << QStringLiteral("brisquel brisquel brisquel");
        QTest::newRow("empty text") << builtIn << QString() << QString();

        QTest::newRow("canonical with $1 and backslash inserted literally")
            << Entries{entry("a$1b\\1c\\", {"foo"}), entry("$0&", {"bar"})}
            << QStringLiteral("foo bar") << QStringLiteral("a$1b\\1c\\ $0&");
        QTest::newRow("variant with pattern characters matched literally")
            << Entries{entry("C++", {"c plus plus", "c.+"})}
            << QStringLiteral("c plus plus cxx c.+") << QStringLiteral("C++ cxx C++");
        QTest::newRow("canonical and variants trimmed of blanks")
            << Entries{entry(" \u00a0Razu\t", {"  rasu "})} << QStringLiteral("rasu.")
            << QStringLiteral("Razu.");
        QTest::newRow("later rules see earlier output")
            << Entries{entry("beta", {"alpha"}), entry("gamma", {"beta"})}
            << QStringLiteral("alpha") << QStringLiteral("gamma");
        QTest::newRow("variant order within an entry")
            << Entries{entry("x", {"a b", "a"})} << QStringLiteral("a b a")
            << QStringLiteral("x x");
        QTest::newRow("blank canonical ignored")
            << Entries{entry("   ", {"foo"})} << QStringLiteral("foo") << QStringLiteral("foo");
        QTest::newRow("variant equal to canonical apart from case is no rule")
            << Entries{entry("Brisquel", {"BRISQUEL", " ", ""})} << QStringLiteral("brisquel")
            << QStringLiteral("brisquel");
        QTest::newRow("no entries")
            << Entries{} << QStringLiteral("briskel") << QStringLiteral("briskel");
    }

    void apply() {
        QFETCH(Entries, entries);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(CompiledVocabulary(entries).apply(input), output);
    }

    void ruleCount() {
        // The canonically equivalent, case-different spelling (decomposed í) is no rule.
        const VocabEntry e{
            QStringLiteral("Brísquel"),
            {QStringLiteral("bri\u0301squel"), QStringLiteral("  "), QStringLiteral("briskel")}};
        QCOMPARE(CompiledVocabulary({e}).rules.size(), 1);
        QCOMPARE(CompiledVocabulary({entry("  ", {"a", "b"})}).rules.size(), 0);
        QCOMPARE(CompiledVocabulary(Entries{VocabEntry::builtIn()}).rules.size(), 2);
    }

    void noFileGivesTheBuiltInEntry() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("a/b/BrisquelRazu"));
        VoiceVocabularyStore store(folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(store.url(), folder + QStringLiteral("/vocabulary.json"));
        QCOMPARE(store.load(), Entries{entry("brisquel", {"brísquel", "briskel"})});
        QCOMPARE(store.compiled().apply(QStringLiteral("briskel")), QStringLiteral("brisquel"));
        QVERIFY(!QFileInfo::exists(store.url()));
    }

    void unreadableFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("[{\"canonical\":");
        QTest::newRow("an object") << QByteArray("{\"canonical\":\"x\",\"variants\":[]}");
        QTest::newRow("missing variants") << QByteArray("[{\"canonical\":\"x\"}]");
        QTest::newRow("missing canonical") << QByteArray("[{\"variants\":[\"y\"]}]");
        QTest::newRow("variant not text") << QByteArray("[{\"canonical\":\"x\",\"variants\":[1]}]");
        QTest::newRow("canonical null") << QByteArray("[{\"canonical\":null,\"variants\":[]}]");
        QTest::newRow("element not an object") << QByteArray("[\"x\"]");
        QTest::newRow("not UTF-8") << QByteArray("[{\"canonical\":\"\xff\",\"variants\":[]}]");
    }

    void unreadableFiles() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        VoiceVocabularyStore store(dir.path());
        QVERIFY(test::writeTestFile(store.url(), bytes));
        QCOMPARE(store.load(), Entries{VocabEntry::builtIn()});
        // Loading never overwrites what is there.
        QFile file(store.url());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    void fileIsRead() {
        QTemporaryDir dir;
        VoiceVocabularyStore store(dir.path());
        QVERIFY(test::writeTestFile(store.url(),
                                    "[{\"variants\":[\"rasu\"],\"canonical\":\"Razu\",\"extra\":"
                                    "true},{\"canonical\":\"b\",\"variants\":[]}]"));
        QCOMPARE(store.load(), (Entries{entry("Razu", {"rasu"}), entry("b", {})}));

        QTemporaryDir other;
        VoiceVocabularyStore empty(other.path());
        QVERIFY(test::writeTestFile(empty.url(), "[]"));
        QCOMPARE(empty.load(), Entries{});
        QCOMPARE(empty.compiled().rules.size(), 0);
        QCOMPARE(empty.compiled().apply(QStringLiteral("briskel")), QStringLiteral("briskel"));
    }

    void saveRoundTrip() {
        QTemporaryDir dir;
        const Entries entries{entry("Ondřej", {"ondrej", "on drej"}), entry("a/b \"c\"", {}),
                              entry("$1\\", {"dollar"})};
        {
            VoiceVocabularyStore store(dir.path());
            QCOMPARE(store.compiled().rules.size(), 2); // the built-in entry, cached
            store.save(entries);
            QCOMPARE(store.load(), entries);
            // The compiled rules follow the save.
            QCOMPARE(store.compiled().apply(QStringLiteral("ONDREJ dollar briskel")),
                     QStringLiteral("Ondřej $1\\ briskel"));
        }
        QFile file(dir.filePath(QStringLiteral("vocabulary.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes,
                 QByteArray("[{\"canonical\":\"Ondřej\",\"variants\":[\"ondrej\",\"on drej\"]},"
                            "{\"canonical\":\"a/b \\\"c\\\"\",\"variants\":[]},"
                            "{\"canonical\":\"$1\\\\\",\"variants\":[\"dollar\"]}]"));
        VoiceVocabularyStore reopened(dir.path());
        QCOMPARE(reopened.load(), entries);
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("vocabulary.json")});
    }

    void saveKeepsEntriesWhenTheWriteFails() {
        QTemporaryDir dir;
        const QString blocked = dir.filePath(QStringLiteral("file"));
        QVERIFY(test::writeTestFile(blocked, "not a folder"));
        VoiceVocabularyStore store(blocked); // the folder cannot be made
        const Entries entries{entry("Razu", {"rasu"})};
        store.save(entries);
        QCOMPARE(store.load(), entries);
        QCOMPARE(store.compiled().apply(QStringLiteral("rasu")), QStringLiteral("Razu"));
    }

    void language_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<std::optional<VoiceLang>>("lang");
        QTest::newRow("absent") << std::optional<QString>() << std::optional<VoiceLang>();
        QTest::newRow("auto") << std::optional(QStringLiteral("auto"))
                              << std::optional<VoiceLang>();
        QTest::newRow("upper case")
            << std::optional(QStringLiteral("EN")) << std::optional<VoiceLang>();
        QTest::newRow("other") << std::optional(QStringLiteral("de")) << std::optional<VoiceLang>();
        QTest::newRow("empty") << std::optional(QString()) << std::optional<VoiceLang>();
        QTest::newRow("cs") << std::optional(QStringLiteral("cs")) << std::optional(VoiceLang::cs);
        QTest::newRow("en") << std::optional(QStringLiteral("en")) << std::optional(VoiceLang::en);
    }

    void language() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(std::optional<VoiceLang>, lang);
        QCOMPARE(VoiceLanguageSetting::parse(stored), lang);
    }

    void languageEncoding() {
        QCOMPARE(VoiceLanguageSetting::key, QStringLiteral("voiceLanguage"));
        QCOMPARE(VoiceLanguageSetting::encode(std::nullopt), QStringLiteral("auto"));
        QCOMPARE(VoiceLanguageSetting::encode(VoiceLang::cs), QStringLiteral("cs"));
        QCOMPARE(VoiceLanguageSetting::encode(VoiceLang::en), QStringLiteral("en"));
        QCOMPARE(voiceLang::allCases(), (QList{VoiceLang::cs, VoiceLang::en}));
        for (VoiceLang lang : voiceLang::allCases())
            QCOMPARE(VoiceLanguageSetting::parse(VoiceLanguageSetting::encode(lang)), lang);
    }
};

QTEST_GUILESS_MAIN(TestVocabulary)
#include "TestVocabulary.moc"
