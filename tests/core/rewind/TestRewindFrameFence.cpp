#include "core/rewind/RewindFrameFence.h"

#include "support/RewindSettingsHelpers.h"

#include <QTest>

using namespace razu;
using razu::test::Edit;
using razu::test::edited;

Q_DECLARE_METATYPE(razu::test::Edit)

namespace {

// Two stream objects; the fence only compares their addresses.
int streams[2];
const RewindFrameFence::StreamIdentity idA = &streams[0];
const RewindFrameFence::StreamIdentity idB = &streams[1];

// A fence with stream A bound and the filter in force from host time `liveSince`, reached
// the way the engine starts a stream.
RewindFrameFence openFence(quint64 liveSince = 100,
                           const RewindSettings& settings = RewindSettings::defaults()) {
    RewindFrameFence fence(settings);
    fence.retire();
    const auto ticket = fence.requestFilter();
    [&] {
        QVERIFY(fence.bind(idA, ticket.generation));
        QVERIFY(fence.applied(ticket, liveSince));
        QVERIFY(fence.isOpen());
    }();
    return fence;
}

} // namespace

class TestRewindFrameFence : public QObject {
    Q_OBJECT
private slots:
    void newFenceAdmitsNothing() {
        const RewindFrameFence fence(RewindSettings::defaults());
        QCOMPARE(fence.generation(), 0);
        QVERIFY(!fence.isOpen());
        QCOMPARE(fence.settings(), RewindSettings::defaults());
        QVERIFY(!fence.stillCurrent(0));
        QVERIFY(!fence.admit(0, 1, 0));
        QVERIFY(!fence.admit(0, ~quint64(0), 0));
        QVERIFY(!fence.tag(idA));
        QVERIFY(!fence.tag(nullptr));
    }

    void adopt_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("differs");

        QTest::newRow("same settings") << Edit([](RewindSettings&) {}) << false;
        QTest::newRow("sampling interval")
            << Edit([](auto& s) { s.capture.sampleSec = 10; }) << false;
        QTest::newRow("longest gap") << Edit([](auto& s) { s.capture.maxGapMin = 1; }) << false;
        QTest::newRow("idle threshold") << Edit([](auto& s) { s.capture.idleSec = 5; }) << false;
        QTest::newRow("capture switched off")
            << Edit([](auto& s) { s.capture.enabled = !s.capture.enabled; }) << false;
        QTest::newRow("assistant") << Edit([](auto& s) {
            s.tavi.enabled = true;
            s.tavi.models.pass = QStringLiteral("other");
        }) << false;
        QTest::newRow("version") << Edit([](auto& s) { s.version = 42; }) << false;
        QTest::newRow("app added")
            << Edit([](auto& s) { s.capture.exclusions.apps << QStringLiteral("com.c"); }) << true;
        QTest::newRow("apps reordered") << Edit([](auto& s) {
            s.capture.exclusions.apps = {QStringLiteral("com.b"), QStringLiteral("com.a")};
        }) << true;
        QTest::newRow("apps re-cased") << Edit([](auto& s) {
            s.capture.exclusions.apps = {QStringLiteral("com.A"), QStringLiteral("com.b")};
        }) << true;
        QTest::newRow("apps emptied")
            << Edit([](auto& s) { s.capture.exclusions.apps = {}; }) << true;
        QTest::newRow("site removed")
            << Edit([](auto& s) { s.capture.exclusions.sites = {QStringLiteral("bank.test")}; })
            << true;
        QTest::newRow("sites reordered") << Edit([](auto& s) {
            s.capture.exclusions.sites = {QStringLiteral("mail.test"), QStringLiteral("bank.test")};
        }) << true;
        QTest::newRow("scrubbing switched")
            << Edit([](auto& s) { s.capture.scrubSecrets = !s.capture.scrubSecrets; }) << true;
    }

    void adopt() {
        QFETCH(Edit, edit);
        QFETCH(bool, differs);

        const auto before = edited([](auto& s) {
            s.capture.exclusions.apps = {QStringLiteral("com.a"), QStringLiteral("com.b")};
            s.capture.exclusions.sites = {QStringLiteral("bank.test"), QStringLiteral("mail.test")};
        });
        RewindSettings after = before;
        edit(after);
        QCOMPARE(privacyDiffers(after, before), differs);
        QCOMPARE(privacyDiffers(before, after), differs);

        // On an open fence.
        RewindFrameFence fence = openFence(100, before);
        const qint64 generation = fence.generation();
        QCOMPARE(fence.adopt(after), differs);
        QCOMPARE(fence.settings(), after);
        QCOMPARE(fence.isOpen(), !differs);
        QCOMPARE(fence.generation(), generation + (differs ? 1 : 0));
        QCOMPARE(fence.stillCurrent(generation), !differs);
        const auto admission = fence.admit(generation, 101, generation);
        QCOMPARE(admission.has_value(), !differs);
        if (admission) {
            // Frames admitted after the change are reviewed with the new settings.
            QCOMPARE(admission->settings, after);
            QCOMPARE(admission->generation, generation);
        }

        // On a closed fence: it stays closed either way.
        RewindFrameFence closed(before);
        QCOMPARE(closed.adopt(after), differs);
        QVERIFY(!closed.isOpen());
        QCOMPARE(closed.generation(), differs ? 1 : 0);
        QCOMPARE(closed.settings(), after);
    }

    void onlyTheNewestCurrentTicketApplies() {
        RewindFrameFence fence(RewindSettings::defaults());
        const auto first = fence.requestFilter();
        const auto second = fence.requestFilter();
        QCOMPARE(first.order, 1);
        QCOMPARE(second.order, 2);
        QCOMPARE(second.generation, 0);
        QCOMPARE(second.settings, RewindSettings::defaults());

        QVERIFY(!fence.mayApply(first));
        const RewindFrameFence untouched = fence;
        QVERIFY(!fence.applied(first, 5));
        QCOMPARE(fence, untouched);

        QVERIFY(fence.mayApply(second));
        QVERIFY(fence.applied(second, 5));
        QVERIFY(fence.isOpen());
        QVERIFY(fence.stillCurrent(0));
        // The ticket stays the newest, so it may apply again; the fence stays open.
        QVERIFY(fence.mayApply(second));
    }

    void ticketsTakenBeforeAClosingAreVoid_data() {
        QTest::addColumn<int>("closing");
        QTest::newRow("close") << 0;
        QTest::newRow("retire") << 1;
        QTest::newRow("privacy change") << 2;
    }

    void ticketsTakenBeforeAClosingAreVoid() {
        QFETCH(int, closing);
        RewindFrameFence fence(RewindSettings::defaults());
        const auto ticket = fence.requestFilter();
        switch (closing) {
        case 0:
            QCOMPARE(fence.close(), 1);
            break;
        case 1:
            QCOMPARE(fence.retire(), 1);
            break;
        default:
            QVERIFY(fence.adopt(edited([](auto& s) { s.capture.scrubSecrets = false; })));
        }
        QCOMPARE(fence.generation(), 1);
        QVERIFY(!fence.mayApply(ticket));
        QVERIFY(!fence.applied(ticket, 0));
        QVERIFY(!fence.isOpen());

        // A ticket taken after the closing carries the new generation and works.
        const auto fresh = fence.requestFilter();
        QCOMPARE(fresh.generation, 1);
        QVERIFY(fence.applied(fresh, 0));
        QVERIFY(fence.stillCurrent(1));
    }

    void aFilterUpdateOnAnOpenFenceKeepsTheEarlierTime() {
        RewindFrameFence fence = openFence(100);
        const auto update = fence.requestFilter();
        QVERIFY(fence.applied(update, 500));
        QVERIFY(fence.isOpen());
        const qint64 g = fence.generation();
        QVERIFY(fence.admit(g, 101, g));
        QVERIFY(!fence.admit(g, 100, g));
    }

    void admit_data() {
        QTest::addColumn<int>("frameOffset");     // frame generation - current generation
        QTest::addColumn<int>("scheduledOffset"); // scheduled generation - current generation
        QTest::addColumn<quint64>("liveSince");
        QTest::addColumn<quint64>("shownAt");
        QTest::addColumn<bool>("admitted");

        QTest::newRow("shown after") << 0 << 0 << quint64(100) << quint64(101) << true;
        QTest::newRow("shown long after") << 0 << 0 << quint64(100) << ~quint64(0) << true;
        QTest::newRow("shown at the same moment")
            << 0 << 0 << quint64(100) << quint64(100) << false;
        QTest::newRow("shown before") << 0 << 0 << quint64(100) << quint64(99) << false;
        QTest::newRow("shown at zero, live since zero")
            << 0 << 0 << quint64(0) << quint64(0) << false;
        QTest::newRow("live since zero") << 0 << 0 << quint64(0) << quint64(1) << true;
        // Host times are unsigned: the top bit set is a late time, not a negative one.
        QTest::newRow("unsigned comparison") << 0 << 0 << quint64(1) << (quint64(1) << 63) << true;
        QTest::newRow("unsigned comparison, live since late")
            << 0 << 0 << (quint64(1) << 63) << quint64(2) << false;
        QTest::newRow("frame from an older generation")
            << -1 << 0 << quint64(100) << quint64(101) << false;
        QTest::newRow("scheduled under an older generation")
            << 0 << -1 << quint64(100) << quint64(101) << false;
        QTest::newRow("both older") << -1 << -1 << quint64(100) << quint64(101) << false;
        QTest::newRow("from the future") << 1 << 1 << quint64(100) << quint64(101) << false;
    }

    void admit() {
        QFETCH(int, frameOffset);
        QFETCH(int, scheduledOffset);
        QFETCH(quint64, liveSince);
        QFETCH(quint64, shownAt);
        QFETCH(bool, admitted);

        const auto settings = edited([](auto& s) { s.capture.sampleSec = 7; });
        const RewindFrameFence fence = openFence(liveSince, settings);
        const qint64 g = fence.generation();
        const RewindFrameFence before = fence;
        const auto admission = fence.admit(g + frameOffset, shownAt, g + scheduledOffset);
        QCOMPARE(admission.has_value(), admitted);
        if (admission) QCOMPARE(*admission, (RewindFrameFence::Admission{g, settings}));
        QCOMPARE(fence, before);
    }

    void bindingAndTagging() {
        RewindFrameFence fence(RewindSettings::defaults());
        const qint64 g1 = fence.retire();
        QVERIFY(fence.bind(idA, g1));
        QCOMPARE(fence.tag(idA), std::optional<qint64>(g1));
        QVERIFY(!fence.tag(idB));

        // A closing that keeps the stream moves its tag to the new generation.
        const qint64 g2 = fence.close();
        QCOMPARE(fence.tag(idA), std::optional<qint64>(g2));

        // Binding with a generation that is no longer current changes nothing.
        const RewindFrameFence before = fence;
        QVERIFY(!fence.bind(idB, g1));
        QCOMPARE(fence, before);
        QVERIFY(!fence.bind(idB, g2 + 1));
        QCOMPARE(fence, before);

        // After retiring, the old stream's frames carry no tag.
        const qint64 g3 = fence.retire();
        QVERIFY(!fence.tag(idA));
        QVERIFY(!fence.tag(nullptr));
        QVERIFY(fence.bind(idB, g3));
        QVERIFY(!fence.tag(idA));
        QCOMPARE(fence.tag(idB), std::optional<qint64>(g3));
    }

    void stillCurrentEndsAtAnyClosing() {
        RewindFrameFence fence = openFence();
        const qint64 g = fence.generation();
        QVERIFY(fence.stillCurrent(g));
        QVERIFY(!fence.stillCurrent(g - 1));
        QVERIFY(!fence.stillCurrent(g + 1));

        fence.close();
        QVERIFY(!fence.stillCurrent(g));
        const auto ticket = fence.requestFilter();
        QVERIFY(fence.applied(ticket, 1000));
        QVERIFY(fence.isOpen());
        QVERIFY(!fence.stillCurrent(g));
        QVERIFY(fence.stillCurrent(g + 1));
    }

    // A frame's whole road, with a private window opening while it is being processed.
    void aFrameInFlightIsDroppedByAChangeBeforeHandOff() {
        RewindFrameFence fence(RewindSettings::defaults());
        const qint64 g = fence.retire();
        const auto ticket = fence.requestFilter();
        QVERIFY(fence.bind(idA, ticket.generation));
        QVERIFY(fence.applied(ticket, 0)); // stream started: every frame of it counts

        const auto stamp = fence.tag(idA);
        QCOMPARE(stamp, std::optional<qint64>(g));
        const qint64 scheduled = fence.generation();
        const auto admission = fence.admit(*stamp, 1, scheduled);
        QVERIFY(admission);
        QVERIFY(fence.stillCurrent(admission->generation));

        fence.close();
        QVERIFY(!fence.stillCurrent(admission->generation));
        // The frame left in the slot before the closing is refused as well.
        QVERIFY(!fence.admit(*stamp, 2, fence.generation()));
        QVERIFY(!fence.admit(*stamp, 2, scheduled));
    }
};

QTEST_GUILESS_MAIN(TestRewindFrameFence)
#include "TestRewindFrameFence.moc"
