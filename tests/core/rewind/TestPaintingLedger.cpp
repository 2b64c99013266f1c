#include "core/rewind/PaintingLedger.h"

#include <QtTest>

using namespace razu;
using Event = PaintingLedger::Event;
using Kind = PaintingLedger::Event::Kind;
using Id = PaintingLedger::Id;

namespace {

constexpr Id root = 1;
constexpr Id frame = 10;  // the window manager's frame
constexpr Id client = 11; // the program's window in it, 400 × 300
constexpr Id child = 12;  // a window inside the program's window
constexpr Id other = 20;  // another program's window
const QSize clientSize(400, 300);

// The events of a sequence, each reported by the server after request `sequence` of ours.
struct Step {
    Event event;
    qint64 atMs = 0;
};

Event drew(Id window, QRect rect, quint32 sequence) {
    Event e;
    e.kind = Kind::Drew;
    e.window = e.reportedOn = window;
    e.rect = rect;
    e.sequence = sequence;
    return e;
}
Event exposed(Id window, QRect rect, quint32 sequence, bool sent = false) {
    Event e;
    e.kind = Kind::Exposed;
    e.window = e.reportedOn = window;
    e.rect = rect;
    e.sequence = sequence;
    e.sent = sent;
    return e;
}
Event structure(Kind kind, Id window, Id reportedOn, quint32 sequence, QRect rect = {},
                Id parent = 0) {
    Event e;
    e.kind = kind;
    e.window = window;
    e.reportedOn = reportedOn;
    e.rect = rect;
    e.parent = parent;
    e.sequence = sequence;
    return e;
}

// A program's window in a frame, followed from its birth, painted whole in a run of its own;
// a window inside it at (50, 40), 300 × 200, without a background.
PaintingLedger shownAndPainted() {
    PaintingLedger ledger(root);
    ledger.follow(client, frame, 1, clientSize, 0);
    ledger.known(child, client, QRect(50, 40, 300, 200), 0, true);
    ledger.listed({{client, frame, clientSize}});
    ledger.take(structure(Kind::Mapped, client, client, 2), 0);
    // The server's own drawing as it maps comes in the same run, and is not the program's.
    ledger.take(drew(client, QRect(0, 0, 400, 300), 2), 0);
    if (!ledger.painted(client, clientSize).isEmpty()) qFatal("server drawing counted");
    ledger.take(drew(client, QRect(0, 0, 400, 300), 3), 10);
    if (!ledger.paintedWhole(client)) qFatal("program drawing not counted");
    return ledger;
}

} // namespace

class TestPaintingLedger : public QObject {
    Q_OBJECT

private slots:
    // Each row: events after the window was shown and painted whole; what the program is then
    // known to have painted.
    void whatIsPainted_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QRegion>("painted");
        const QRect all(QPoint(0, 0), clientSize);
        const QRect inner(50, 40, 300, 200);

        QTest::newRow("nothing happens") << QList<Step>{} << QRegion(all);
        QTest::newRow("uncovered part, not drawn again")
            << QList<Step>{{exposed(client, QRect(0, 0, 100, 100), 4)}}
            << QRegion(all).subtracted(QRect(0, 0, 100, 100));
        QTest::newRow("uncovered part drawn again")
            << QList<Step>{{exposed(client, QRect(0, 0, 100, 100), 4)},
                           {drew(client, QRect(0, 0, 100, 100), 5)}}
            << QRegion(all);
        QTest::newRow("the server's own fill of the uncovered part")
            << QList<Step>{{exposed(client, QRect(0, 0, 100, 100), 4)},
                           {drew(client, QRect(0, 0, 100, 100), 4)}}
            << QRegion(all).subtracted(QRect(0, 0, 100, 100));
        // A hung program: the window inside it is uncovered; its program never answers.
        QTest::newRow("a window inside uncovered")
            << QList<Step>{{exposed(child, QRect(0, 0, 300, 200), 4)}}
            << QRegion(all).subtracted(inner);
        QTest::newRow("part of a window inside uncovered, in its own coordinates")
            << QList<Step>{{exposed(child, QRect(10, 20, 30, 40), 4)}}
            << QRegion(all).subtracted(QRect(60, 60, 30, 40));
        QTest::newRow("a window inside shown")
            << QList<Step>{{structure(Kind::Unmapped, child, child, 4)},
                           {drew(client, all, 5)},
                           {structure(Kind::Mapped, child, client, 6)}}
            << QRegion(all).subtracted(inner);
        QTest::newRow("a window inside hidden uncovers what it covered")
            << QList<Step>{{structure(Kind::Unmapped, child, client, 4)}}
            << QRegion(all).subtracted(inner);
        QTest::newRow("a window inside made bigger")
            << QList<Step>{{structure(Kind::Configured, child, child, 4, QRect(50, 40, 350, 260))}}
            << QRegion(all).subtracted(QRect(50, 40, 350, 260));
        // Its pixels go along; what it leaves is uncovered.
        QTest::newRow("a window inside moved")
            << QList<Step>{{structure(Kind::Configured, child, child, 4, QRect(0, 40, 300, 200))}}
            << QRegion(all).subtracted(QRect(300, 40, 50, 200));
        // Moved by its gravity as its parent changed size: reported without a size.
        QTest::newRow("a window inside moved by its gravity")
            << QList<Step>{{structure(Kind::Moved, child, client, 4, QRect(0, 40, 0, 0))}}
            << QRegion(all).subtracted(QRect(300, 40, 50, 200));
        QTest::newRow("a window inside gone")
            << QList<Step>{{structure(Kind::Destroyed, child, child, 4)}}
            << QRegion(all).subtracted(inner);
        // Reported on the window and on its parent: one change.
        QTest::newRow("a move reported twice")
            << QList<Step>{{structure(Kind::Configured, child, child, 4, QRect(0, 40, 300, 200))},
                           {structure(Kind::Configured, child, client, 4, QRect(0, 40, 300, 200))}}
            << QRegion(all).subtracted(QRect(300, 40, 50, 200));
        QTest::newRow("another program's window put inside")
            << QList<Step>{{structure(Kind::Reparented, other, other, 4, QRect(100, 100, 0, 0),
                                      child)}}
            << QRegion();
        QTest::newRow("resized") << QList<Step>{{structure(Kind::Configured, client, client, 4,
                                                           QRect(0, 0, 500, 300))}}
                                 << QRegion();
        QTest::newRow("moved, same size")
            << QList<Step>{{structure(Kind::Configured, client, client, 4, QRect(5, 5, 400, 300))}}
            << QRegion(all);
        QTest::newRow("its frame hidden and shown again")
            << QList<Step>{{structure(Kind::Unmapped, frame, root, 4)},
                           {structure(Kind::Mapped, frame, root, 5)}}
            << QRegion();
        QTest::newRow("mapped again, then drawn")
            << QList<Step>{{structure(Kind::Unmapped, client, client, 4)},
                           {structure(Kind::Mapped, client, client, 5)},
                           {drew(client, all, 6)}}
            << QRegion(all);
        // The reader's own requests to draw come back as sent events.
        QTest::newRow("an exposure a client sent")
            << QList<Step>{{exposed(client, all, 4, true)}} << QRegion(all);
        QTest::newRow("an uncovered window of another program's")
            << QList<Step>{{exposed(other, QRect(0, 0, 10, 10), 4)}} << QRegion(all);
    }
    void whatIsPainted() {
        QFETCH(QList<Step>, steps);
        QFETCH(QRegion, painted);
        PaintingLedger ledger = shownAndPainted();
        for (const Step& step : steps)
            ledger.take(step.event, step.atMs);
        QCOMPARE(ledger.painted(client, clientSize), painted);
    }

    // A window asked to draw again is cleared with exposures (requests 10 and 11): what the
    // server paints then is the window's own background; the exposure it sends changes
    // nothing more. Each row starts with part of the window uncovered and not drawn again.
    void aClearingPaintsTheBackground_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QRegion>("painted");
        const QRect all(QPoint(0, 0), clientSize);
        const QRect part(0, 0, 100, 100);
        const QRegion undrawn = QRegion(all).subtracted(part);

        QTest::newRow("the background filled, then the exposure")
            << QList<Step>{{drew(client, part, 10)}, {exposed(client, part, 10)}} << QRegion(all);
        QTest::newRow("the exposure, then the background filled")
            << QList<Step>{{exposed(client, part, 11)}, {drew(client, part, 11)}} << QRegion(all);
        // Without a background nothing is painted: the program must answer.
        QTest::newRow("no background, no answer")
            << QList<Step>{{exposed(client, part, 10)}} << undrawn;
        QTest::newRow("no background, the program answers")
            << QList<Step>{{exposed(client, part, 10)}, {drew(client, part, 12)}} << QRegion(all);
        // Another window hidden in the same run: the server may have uncovered this one too.
        QTest::newRow("another change of the server's in the run")
            << QList<Step>{{structure(Kind::Unmapped, other, root, 10)},
                           {exposed(client, part, 10)},
                           {drew(client, part, 10)}}
            << undrawn;
        QTest::newRow("uncovered again in a later run")
            << QList<Step>{{drew(client, part, 10)}, {exposed(client, part, 13)}} << undrawn;
        QTest::newRow("a fill reported after the clearing's runs")
            << QList<Step>{{structure(Kind::Other, Id(0), Id(0), 12)},
                           {exposed(client, part, 12)},
                           {drew(client, part, 12)}}
            << undrawn;
    }
    // Only what is not painted is cleared, in each window's own coordinates: what the program
    // painted stays on the screen.
    void onlyWhatIsNotPaintedIsCleared() {
        PaintingLedger ledger = shownAndPainted();
        QCOMPARE(ledger.toClear(client), (std::vector<std::pair<Id, QRect>>{}));
        ledger.take(exposed(child, QRect(10, 20, 30, 40), 4), 0);
        QCOMPARE(ledger.toClear(client),
                 (std::vector<std::pair<Id, QRect>>{{client, QRect(60, 60, 30, 40)},
                                                    {child, QRect(10, 20, 30, 40)}}));
        QCOMPARE(ledger.toClear(other), (std::vector<std::pair<Id, QRect>>{}));
        // Followed before its size is known (a window already shown as following begins):
        // each window whole.
        PaintingLedger fresh(root);
        fresh.follow(client, frame, 1, QSize(), 0, true);
        fresh.known(child, client, QRect(50, 40, 300, 200), 0, true);
        QCOMPARE(fresh.toClear(client),
                 (std::vector<std::pair<Id, QRect>>{{client, QRect()}, {child, QRect()}}));
    }
    void aClearingPaintsTheBackground() {
        QFETCH(QList<Step>, steps);
        QFETCH(QRegion, painted);
        PaintingLedger ledger = shownAndPainted();
        ledger.take(exposed(client, QRect(0, 0, 100, 100), 4), 0);
        ledger.cleared(client, 10, 11);
        for (const Step& step : steps)
            ledger.take(step.event, step.atMs);
        QCOMPARE(ledger.painted(client, clientSize), painted);
    }

    // A window shown when following begins is not taken on faith: nothing of it counts until
    // its program draws, and it is asked to at once; a program that hangs is asked again less
    // and less often, and its window stays undefined.
    void windowsAlreadyShownAreAskedToDraw() {
        PaintingLedger ledger(root);
        ledger.follow(client, frame, 1, clientSize, 1000, true);
        QVERIFY(ledger.painted(client, clientSize).isEmpty());
        QCOMPARE(ledger.dueForPoke(1000), std::vector<Id>{client});
        ledger.poked(client, 1000);
        QCOMPARE(ledger.answersAwaitedUntil(), std::optional<qint64>(1150));
        QVERIFY(ledger.dueForPoke(1500).empty());
        QCOMPARE(ledger.dueForPoke(2000), std::vector<Id>{client});
        ledger.poked(client, 2000);
        QVERIFY(ledger.dueForPoke(3999).empty());
        QCOMPARE(ledger.dueForPoke(4000), std::vector<Id>{client});
        ledger.poked(client, 4000);
        ledger.poked(client, 8000);
        ledger.poked(client, 16000);
        QVERIFY(ledger.dueForPoke(23999).empty());
        QCOMPARE(ledger.dueForPoke(24000), std::vector<Id>{client});

        // One that answers is painted and asked no more.
        ledger.take(drew(client, QRect(QPoint(0, 0), clientSize), 9), 24010);
        QVERIFY(ledger.paintedWhole(client));
        QVERIFY(ledger.dueForPoke(60000).empty());
        QCOMPARE(ledger.answersAwaitedUntil(), std::nullopt);
    }

    // Found in a stack rather than at its birth: its damage object's first report is what the
    // window showed then, which asks the program to draw rather than counting as drawing.
    void aDamageObjectsFirstReportIsNotPainting() {
        PaintingLedger ledger(root);
        ledger.follow(client, frame, 7, clientSize, 0);
        ledger.listed({{client, frame, clientSize}});
        const auto reaction = ledger.take(drew(client, QRect(QPoint(0, 0), clientSize), 7), 0);
        QCOMPARE(reaction.poke, std::optional<Id>(client));
        QVERIFY(ledger.painted(client, clientSize).isEmpty());
        QVERIFY(ledger.dueForPoke(100).empty()); // not yet shown for long
    }

    // Windows made on the root are followed (the reader makes their damage objects); windows
    // made inside a followed one are watched; override-redirect windows are not programs'.
    void newWindowsAreFollowedOrWatched() {
        PaintingLedger ledger(root);
        Event made = structure(Kind::Created, client, root, 1, QRect(0, 0, 400, 300), root);
        QCOMPARE(ledger.take(made, 0).follow, std::optional<Id>(client));
        ledger.follow(client, client, 2, clientSize, 0);
        made.overrideRedirect = true;
        made.window = 30;
        QCOMPARE(ledger.take(made, 0).follow, std::nullopt);
        const auto inside = ledger.take(
            structure(Kind::Created, child, client, 3, QRect(50, 40, 300, 200), client), 0);
        QCOMPARE(inside.watch, std::optional<Id>(child));
        QVERIFY(ledger.tracks(child));
        const auto gone = ledger.take(structure(Kind::Destroyed, client, client, 4), 0);
        QCOMPARE(gone.unfollow, std::optional<Id>(client));
        QVERIFY(!ledger.tracks(client));
        QVERIFY(!ledger.tracks(child));
    }

    // The window manager's frame, followed at its birth as any window made on the root, is
    // let go once a stack shows the program's window inside it; the program's window stays.
    void aFrameLetGoKeepsItsProgramsWindow() {
        PaintingLedger ledger(root);
        ledger.follow(frame, frame, 1, QSize(404, 320), 0);
        ledger.follow(client, client, 2, clientSize, 0);
        ledger.take(structure(Kind::Reparented, client, client, 3, QRect(2, 18, 0, 0), frame), 0);
        ledger.unfollow(frame);
        QVERIFY(ledger.follows(client));
        ledger.known(child, client, QRect(50, 40, 300, 200), 0, true);
        ledger.take(drew(client, QRect(QPoint(0, 0), clientSize), 5), 0);
        ledger.take(exposed(child, QRect(0, 0, 300, 200), 6), 0);
        QCOMPARE(ledger.painted(client, clientSize),
                 QRegion(QRect(QPoint(0, 0), clientSize)).subtracted(QRect(50, 40, 300, 200)));
    }

    // Past the windows it can follow inside a program's window, nothing of it is kept.
    void aWindowWhoseInsideIsUnknownKeepsNothing() {
        PaintingLedger ledger = shownAndPainted();
        ledger.innerUnknown(client);
        QVERIFY(ledger.painted(client, clientSize).isEmpty());
        QVERIFY(!ledger.paintedWhole(client));
    }

    // Every window inside a program's window counts towards the most it can follow, those
    // listed when following began and those made later alike; windows gone count no more.
    // Past the most, nothing of it is kept and no more windows inside it are followed.
    void windowsMadeLaterCount_data() {
        // Windows listed (the one inside the fixture's among them), then made; then some of
        // those made destroyed, and one more made.
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("made");
        QTest::addColumn<int>("destroyed");
        QTest::addColumn<bool>("known");
        const int most = int(PaintingLedger::mostInner);
        QTest::newRow("the most, made later") << 1 << most - 2 << 0 << true;
        QTest::newRow("one past the most, made later") << 1 << most - 1 << 0 << false;
        QTest::newRow("listed and made later together past it") << 100 << most - 100 << 0 << false;
        QTest::newRow("windows gone make room") << 100 << most - 100 << 1 << true;
    }
    void windowsMadeLaterCount() {
        QFETCH(int, listed);
        QFETCH(int, made);
        QFETCH(int, destroyed);
        QFETCH(bool, known);
        PaintingLedger ledger = shownAndPainted();
        quint32 sequence = 10;
        Id next = 1000;
        for (int i = 0; i < listed - 1; ++i)
            ledger.known(next++, child, QRect(i % 50, 0, 4, 4), 0, true);
        std::vector<Id> later;
        for (int i = 0; i < made; ++i) {
            later.push_back(next);
            // Nested: each tenth inside the one made before.
            const Id parent = i % 10 == 0 || later.size() < 2 ? client : later[later.size() - 2];
            const auto reaction = ledger.take(
                structure(Kind::Created, next, parent, sequence++, QRect(0, 0, 4, 4), parent), 0);
            QCOMPARE(reaction.watch, std::optional<Id>(next));
            ++next;
        }
        for (int i = 0; i < destroyed; ++i) {
            ledger.take(structure(Kind::Destroyed, later.back(), later.back(), sequence++), 0);
            later.pop_back();
        }
        QVERIFY(ledger.knowsInside(client));
        const auto last =
            ledger.take(structure(Kind::Created, next, client, sequence++, {}, client), 0);
        QCOMPARE(ledger.knowsInside(client), known);
        QCOMPARE(ledger.tracks(next), known);
        QCOMPARE(last.watch.has_value(), known);
        if (!known) QVERIFY(ledger.painted(client, clientSize).isEmpty());
    }

    // A tree taken down goes whole, whichever window of it is told of first; a program's
    // window followed inside it stays followed, and a window moved out of it before stays.
    void aTreeTakenDown() {
        PaintingLedger ledger = shownAndPainted();
        constexpr Id a = 100, b = 101, c = 102, moved = 103, nested = 104, inNested = 105;
        ledger.known(a, child, QRect(0, 0, 50, 50), 0, true);
        ledger.known(b, a, QRect(0, 0, 20, 20), 0, true);
        ledger.known(c, b, QRect(0, 0, 10, 10), 0, true);
        ledger.known(moved, b, QRect(0, 0, 10, 10), 0, true);
        ledger.known(nested, b, QRect(0, 0, 10, 10), 0, true);
        ledger.follow(nested, nested, 20, QSize(10, 10), 0);
        ledger.known(inNested, nested, QRect(0, 0, 5, 5), 0, true);
        // Put into the program's window itself.
        ledger.take(structure(Kind::Reparented, moved, client, 21, QRect(5, 5, 0, 0), client), 0);
        ledger.take(structure(Kind::Destroyed, child, child, 22), 0);
        for (Id gone : {child, a, b, c})
            QVERIFY(!ledger.tracks(gone));
        QVERIFY(ledger.tracks(moved));
        QVERIFY(ledger.follows(nested));
        QVERIFY(ledger.tracks(inNested));
        // Made anew after it went: followed again.
        QCOMPARE(ledger.take(structure(Kind::Created, a, client, 23, {}, client), 0).watch,
                 std::optional<Id>(a));
        ledger.take(structure(Kind::Destroyed, client, client, 24), 0);
        QVERIFY(!ledger.tracks(moved));
        QVERIFY(!ledger.tracks(a));
        QVERIFY(ledger.follows(nested));
    }
};

QTEST_GUILESS_MAIN(TestPaintingLedger)
#include "TestPaintingLedger.moc"
