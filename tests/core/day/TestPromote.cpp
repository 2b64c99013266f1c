#include "core/base/Defaults.h"
#include "core/day/Promote.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;

using Target = std::optional<PromoteTarget>;
using Fields = QMap<QString, QString>;

namespace razu {
// Let QCOMPARE show what differs.
inline char* toString(const PromoteTarget& target) {
    const QString text =
        QStringLiteral("{workspace: %1, project: \"%2\"}")
            .arg(target.workspace ? "\"" + *target.workspace + "\"" : QStringLiteral("none"),
                 target.project);
    return qstrdup(text.toUtf8().constData());
}
inline char* toString(const PromoteVerb& verb) {
    switch (verb.kind()) {
    case PromoteVerb::Kind::needsTarget:
        return qstrdup("needsTarget");
    case PromoteVerb::Kind::invalid:
        return qstrdup("invalid");
    case PromoteVerb::Kind::promote:
        break;
    }
    char* target = toString(*verb.target());
    const QByteArray text =
        QByteArray("promote ") + target + (verb.remember() ? " remember" : " keep default");
    delete[] target;
    return qstrdup(text.constData());
}
} // namespace razu

namespace {

PromoteTarget project(const QString& slug) {
    return PromoteTarget{std::nullopt, slug};
}
PromoteTarget inWorkspace(const QString& workspace, const QString& slug) {
    return PromoteTarget{workspace, slug};
}

} // namespace

Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(razu::PromoteVerb)

class TestPromote : public QObject {
    Q_OBJECT
private slots:
    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Target>("target");

        QTest::newRow("empty") << "" << Target();
        QTest::newRow("blanks") << "   " << Target();
        QTest::newRow("line breaks and tabs") << "\n\t\r\n \u2028" << Target();

        QTest::newRow("project") << "q3" << Target(project("q3"));
        QTest::newRow("workspace and project") << "acme/q3" << Target(inWorkspace("acme", "q3"));
        QTest::newRow("letter case kept") << "Acme/Q3" << Target(inWorkspace("Acme", "Q3"));
        QTest::newRow("blanks around") << "  q3 \n" << Target(project("q3"));
        QTest::newRow("any white space around")
            << "\u00A0\t\u3000acme/q3\r\n\u2029\u0085" << Target(inWorkspace("acme", "q3"));
        // Only white space and "/" are checked: everything else is part of the slug.
        QTest::newRow("other characters kept")
            << "caf\u00e9-1_x.y/q\u200B3" << Target(inWorkspace("caf\u00e9-1_x.y", "q\u200B3"));

        QTest::newRow("trailing slash") << "acme/" << Target();
        QTest::newRow("leading slash") << "/q3" << Target();
        QTest::newRow("lone slash") << "/" << Target();
        QTest::newRow("doubled slash") << "acme//q3" << Target();
        QTest::newRow("two slashes") << "a/b/c" << Target();
        QTest::newRow("slash with blanks around") << " / " << Target();

        QTest::newRow("inner blank") << "acme q3" << Target();
        QTest::newRow("blank after slash") << "acme/ q3" << Target();
        QTest::newRow("inner tab") << "acme/\tq3" << Target();
        QTest::newRow("inner no-break space") << "ac\u00A0me/q3" << Target();
        QTest::newRow("inner narrow no-break space") << "q\u202F3" << Target();
        QTest::newRow("inner line feed") << "acme/q\n3" << Target();
        QTest::newRow("inner line separator") << "q\u20283" << Target();
    }
    void parses() {
        QFETCH(QString, text);
        QFETCH(Target, target);
        QCOMPARE(PromoteTarget::parse(text), target);
    }

    void labelAndBody_data() {
        QTest::addColumn<PromoteTarget>("target");
        QTest::addColumn<QString>("label");
        QTest::addColumn<Fields>("body");

        QTest::newRow("project") << project("q3") << "q3" << Fields{{"project", "q3"}};
        QTest::newRow("workspace") << inWorkspace("acme", "q3") << "acme/q3"
                                   << Fields{{"project", "q3"}, {"workspace", "acme"}};
        QTest::newRow("letter case") << inWorkspace("Acme", "Q3") << "Acme/Q3"
                                     << Fields{{"project", "Q3"}, {"workspace", "Acme"}};
        // Built by hand, not parsed: an empty workspace is written nowhere, so the body
        // carries no empty key and the label still reads back.
        QTest::newRow("empty workspace")
            << inWorkspace("", "q3") << "q3" << Fields{{"project", "q3"}};
    }
    void labelAndBody() {
        QFETCH(PromoteTarget, target);
        QFETCH(QString, label);
        QFETCH(Fields, body);
        QCOMPARE(target.label(), label);
        QCOMPARE(target.body(), body);

        const Target back = PromoteTarget::parse(label);
        QVERIFY(back);
        QCOMPARE(back->label(), label);
        QCOMPARE(back->body(), body);
        if (target.workspace && !target.workspace->isEmpty()) QCOMPARE(*back, target);
    }

    void resolves_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<Target>("remembered");
        QTest::addColumn<PromoteVerb>("verb");

        const Target saved = inWorkspace("acme", "q3");
        QTest::newRow("empty, nothing remembered") << "" << Target() << PromoteVerb::needsTarget();
        QTest::newRow("blank, nothing remembered") << " \t\n"
                                                   << Target() << PromoteVerb::needsTarget();
        QTest::newRow("empty, remembered") << "" << saved << PromoteVerb::promote(*saved, false);
        QTest::newRow("blank, remembered") << "  \u00A0\n"
                                           << saved << PromoteVerb::promote(*saved, false);

        QTest::newRow("target, nothing remembered")
            << "acme/q3" << Target() << PromoteVerb::promote(inWorkspace("acme", "q3"), true);
        QTest::newRow("same target as remembered")
            << " acme/q3 " << saved << PromoteVerb::promote(*saved, true);
        QTest::newRow("other target") << "q4" << saved << PromoteVerb::promote(project("q4"), true);

        QTest::newRow("inner blank, remembered") << "acme q3" << saved << PromoteVerb::invalid();
        QTest::newRow("two slashes, remembered") << "a/b/c" << saved << PromoteVerb::invalid();
        QTest::newRow("lone slash, nothing remembered")
            << "/" << Target() << PromoteVerb::invalid();
    }
    void resolves() {
        QFETCH(QString, args);
        QFETCH(Target, remembered);
        QFETCH(PromoteVerb, verb);
        QCOMPARE(PromoteVerb::resolve(args, remembered), verb);
    }

    void hints() {
        QCOMPARE(PromoteVerb::needsTargetHint.toString(),
                 QStringLiteral("/promote workspace/project \u2014 where should the meeting "
                                "task land?"));
        QCOMPARE(PromoteVerb::invalidHint.toString(),
                 QStringLiteral("/promote workspace/project \u2014 slugs only, one slash"));
    }

    void remembersUnderItsKey_data() {
        QTest::addColumn<PromoteTarget>("target");
        QTest::newRow("project") << project("q3");
        QTest::newRow("workspace") << inWorkspace("acme", "q3");
        // Characters the settings file treats specially must come back unchanged.
        QTest::newRow("comma") << inWorkspace("a,b", "c;d");
        QTest::newRow("quotes and backslash") << inWorkspace("\"a\\", "=b#");
        QTest::newRow("unicode") << inWorkspace("caf\u00e9", "\u65e5\u672c");
    }
    void remembersUnderItsKey() {
        QFETCH(PromoteTarget, target);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        {
            Defaults defaults(dir.filePath("defaults.conf"));
            QCOMPARE(PromoteTarget::remembered(defaults), Target());

            QSignalSpy changes(&defaults, &Defaults::changed);
            target.remember(defaults);
            QCOMPARE(changes.count(), 1);
            QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("promoteTarget"));
            QCOMPARE(defaults.string("promoteTarget"), std::optional(target.label()));
        }
        // A fresh reader of the same file, as after a restart.
        const Defaults reopened(dir.filePath("defaults.conf"));
        QCOMPARE(PromoteTarget::remembered(reopened), Target(target));
    }

    void unreadableRememberedIsNone() {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("defaults.conf"));
        defaults.set("promoteTarget", "a/b/c");
        QCOMPARE(PromoteTarget::remembered(defaults), Target());
        defaults.set("promoteTarget", "  ");
        QCOMPARE(PromoteTarget::remembered(defaults), Target());
        defaults.set("promoteTarget", QStringList{"acme", "q3"});
        QCOMPARE(PromoteTarget::remembered(defaults), Target());
    }
};

QTEST_GUILESS_MAIN(TestPromote)
#include "TestPromote.moc"
