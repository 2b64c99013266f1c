#include "core/rewind/RewindFrameReview.h"

#include <QTest>

using namespace razu;
using namespace razu::RewindFrameReview;
using RewindScrubber::Line;
using RewindScrubber::Result;

using OptString = std::optional<QString>;
using OptLines = std::optional<QList<Line>>;

Q_DECLARE_METATYPE(OptString)
Q_DECLARE_METATYPE(OptLines)
Q_DECLARE_METATYPE(razu::RewindFrameReview::Verdict)

namespace razu::RewindFrameReview {
char* toString(const Verdict& verdict) {
    QString s;
    if (const auto* keep = std::get_if<Keep>(&verdict)) {
        QStringList boxes;
        for (const QRectF& box : keep->result.boxes)
            boxes << QStringLiteral("(%1,%2 %3x%4)")
                         .arg(box.x())
                         .arg(box.y())
                         .arg(box.width())
                         .arg(box.height());
        s = QStringLiteral("keep text=\"%1\" boxes=[%2] count=%3 title=%4")
                .arg(keep->result.text, boxes.join(", "))
                .arg(keep->result.count)
                .arg(keep->windowTitle ? "\"" + *keep->windowTitle + "\"" : "none");
    } else if (const auto* blocked = std::get_if<BlockedSite>(&verdict)) {
        s = "blockedSite " + blocked->site;
    } else {
        s = QStringLiteral("unreadable");
    }
    return qstrdup(s.toUtf8().constData());
}
} // namespace razu::RewindFrameReview

namespace {

const QString R = RewindScrubber::placeholder.toString();
// Shapes the scrubber knows: a value after a label, and a classic code-hosting token.
const QString labelled = "password: " + QString(12, u'x');
const QString token = "ghp_" + QString(36, u'0');

const QRectF box1(0.1, 0.1, 0.5, 0.05);
const QRectF box2(0.1, 0.2, 0.5, 0.05);
const QRectF box3(0.1, 0.3, 0.5, 0.05);

RewindSettings settingsWith(bool scrub, const QStringList& sites) {
    RewindSettings settings;
    settings.capture.scrubSecrets = scrub;
    settings.capture.exclusions.sites = sites;
    // Sites are what blocks a frame; an application entry must not.
    settings.capture.exclusions.apps = {"bank.example"};
    return settings;
}

Verdict keep(const QString& text, const QList<QRectF>& boxes, int count, const OptString& title) {
    return Keep{Result{text, boxes, count}, title};
}

} // namespace

class TestRewindFrameReview : public QObject {
    Q_OBJECT
private slots:
    void review_data() {
        QTest::addColumn<OptLines>("lines");
        QTest::addColumn<OptString>("title");
        QTest::addColumn<bool>("scrub");
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<Verdict>("expected");

        const QStringList bank{"bank.example"};
        const OptString none;
        const QList<Line> plain{{"Quarterly plan", box1}, {"Ship on Friday", box2}};
        const QList<Line> secretSecond{{"Login", box1}, {labelled, box2}, {"Remember me", box3}};

        // Recognition failed: nothing else is looked at.
        QTest::newRow("unreadable")
            << OptLines() << OptString("Mail") << true << QStringList{} << Verdict{Unreadable{}};
        QTest::newRow("unreadable despite blocked title")
            << OptLines() << OptString("bank.example") << false << bank << Verdict{Unreadable{}};

        // Nothing read is still a frame to keep.
        QTest::newRow("no lines") << OptLines(QList<Line>{}) << none << true << bank
                                  << keep("", {}, 0, none);
        QTest::newRow("no lines, scrubbing off")
            << OptLines(QList<Line>{}) << none << false << bank << keep("", {}, 0, none);

        // Blocked sites, tested on the raw title and text with or without scrubbing.
        QTest::newRow("site in text")
            << OptLines(QList<Line>{{"Welcome to", box1}, {"BANK.EXAMPLE/login", box2}}) << none
            << true << bank << Verdict{BlockedSite{"bank.example"}};
        QTest::newRow("site in title, scrubbing off")
            << OptLines(plain) << OptString("Statements \u2014 bank.example") << false << bank
            << Verdict{BlockedSite{"bank.example"}};
        QTest::newRow("site beside a secret")
            << OptLines(QList<Line>{{"bank.example " + labelled, box1}}) << none << true << bank
            << Verdict{BlockedSite{"bank.example"}};
        QTest::newRow("site normalised")
            << OptLines(plain) << OptString("bank.example") << true
            << QStringList{" https://Bank.Example/ "} << Verdict{BlockedSite{"bank.example"}};
        QTest::newRow("site spans two lines")
            << OptLines(QList<Line>{{"bank", box1}, {".example", box2}}) << none << true << bank
            << keep("bank\n.example", {}, 0, none);

        // Scrubbing off: text and title as read.
        QTest::newRow("scrubbing off keeps secrets")
            << OptLines(secretSecond) << OptString(token) << false << bank
            << keep("Login\n" + labelled + "\nRemember me", {}, 0, OptString(token));
        QTest::newRow("scrubbing off, empty title")
            << OptLines(plain) << OptString("") << false << QStringList{}
            << keep("Quarterly plan\nShip on Friday", {}, 0, OptString(""));

        // Scrubbing on: lines and title redacted, counts added, only lines have boxes.
        QTest::newRow("nothing to scrub")
            << OptLines(plain) << OptString("Plan.txt") << true << bank
            << keep("Quarterly plan\nShip on Friday", {}, 0, OptString("Plan.txt"));
        QTest::newRow("secret in a line")
            << OptLines(secretSecond) << OptString("Sign in") << true << bank
            << keep("Login\npassword: " + R + "\nRemember me", {box2}, 1, OptString("Sign in"));
        QTest::newRow("secret in the title alone")
            << OptLines(plain) << OptString("Token " + token) << true << bank
            << keep("Quarterly plan\nShip on Friday", {}, 1, OptString("Token " + R));
        QTest::newRow("secrets in both")
            << OptLines(QList<Line>{{token + " " + token, box1}, {"ok", box2}})
            << OptString(labelled) << true << QStringList{}
            << keep(R + " " + R + "\nok", {box1}, 3, OptString("password: " + R));
        QTest::newRow("no title stays absent")
            << OptLines(secretSecond) << none << true << QStringList{}
            << keep("Login\npassword: " + R + "\nRemember me", {box2}, 1, none);
    }
    void review() {
        QFETCH(OptLines, lines);
        QFETCH(OptString, title);
        QFETCH(bool, scrub);
        QFETCH(QStringList, sites);
        QFETCH(Verdict, expected);
        QCOMPARE(RewindFrameReview::review(lines, title, settingsWith(scrub, sites)), expected);
    }
};

QTEST_GUILESS_MAIN(TestRewindFrameReview)
#include "TestRewindFrameReview.moc"
