// The hub panel's view over a real store and the fake service: key routing, Escape, row
// clicks, the keyboard highlight, the column's height, the meeting strip, the drop overlay
// and the row faces. Screenshots of the panel go to the artefacts folder. The fonts are a fixed
// set (support/FixedFonts): which texts wrap depends on their metrics.

#include "app/base/DisplaySymbols.h"
#include "app/hub/HubStore.h"
#include "app/hub/HubView.h"
#include "app/hub/PaletteView.h"
#include "app/shell/HubPanel.h"
#include "support/ClientFixture.h"
#include "support/FixedFonts.h"

#include "../../core/hub/HubTestData.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace razu;
using namespace razu::test;
using namespace razu::test::hub;

namespace {

QByteArray png(int side, QColor color = Qt::darkCyan) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QJsonArray entries(int count) {
    static const char* const kinds[] = {"note", "media", "todo", "voice", "file", "meeting"};
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(entryJSON(QString::number(i + 1), kinds[i % 6],
                              QStringLiteral("2026-05-28T%1:%2:00Z")
                                  .arg(7 + i / 6, 2, 10, QLatin1Char('0'))
                                  .arg((i % 6) * 10, 2, 10, QLatin1Char('0')),
                              QStringLiteral("entry %1 of the day").arg(i + 1)));
    return list;
}

void scriptDay(FakeService& service, int entryCount, const QString& tavi = "working") {
    service.reply("GET", "/api/v1/diary/status", FakeReply::json(200, diaryJSON(true, tavi)));
    service.reply("GET", "/api/v1/diary/today",
                  FakeReply::json(200, todayJSON(entries(entryCount))));
    service.reply("GET", "/api/v1/diary/days",
                  FakeReply::json(200, daysJSON({"2026-05-27", "2026-05-25"})));
    service.reply("GET", "/api/v1/tray", FakeReply::json(200, trayJSON(2)));
}

struct Hub {
    explicit Hub(ClientFixture& f) {
        HubStore::Dependencies deps;
        deps.clock = &f.time;
        deps.scheduler = &f.time;
        deps.calendar = QTimeZone::utc();
        deps.hostName = QStringLiteral("Mac1.local");
        deps.defaults = f.defaults.get();
        store = std::make_unique<HubStore>(f.account, f.client->outbox(), hints(), deps);
        store->onAction = [this](const HubAction& action) { actions << action; };
    }
    void load() {
        store->startPolling();
        QTRY_VERIFY(store->today().has_value() && store->tray().has_value());
        QTRY_VERIFY(!store->isRefreshing());
    }
    std::unique_ptr<HubStore> store;
    QList<HubAction> actions;
};

QWidget* row(const QWidget& view, const QString& id) {
    return view.findChild<QWidget*>(QStringLiteral("row-") + id);
}

// The keys that reached a widget.
class KeyCounter : public QObject {
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

bool save(QWidget& widget, const QString& name) {
    const QString dir =
        qEnvironmentVariable("RAZU_TEST_ARTIFACTS",
                             QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts"));
    QDir().mkpath(dir);
    QTest::qWait(300); // let fades finish
    return widget.grab().save(dir + QLatin1Char('/') + name);
}

} // namespace

class TestHubView : public QObject {
    Q_OBJECT
private slots:
    void theKeysGoToTheStoreOnlyFromThePanelsWindow() {
        ClientFixture f;
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* palette = view.findChild<QLineEdit*>("palette");
        QTest::keyClicks(palette, "/r");
        QVERIFY(!h.store->selectable().isEmpty());

        // Down and Up move the selection and never reach the field.
        QTest::keyClick(palette, Qt::Key_Down);
        QCOMPARE(h.store->selectedIndex(), std::optional<int>(0));
        QTest::keyClick(palette, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(h.store->selectedIndex(), std::optional<int>(1));
        QTest::keyClick(palette, Qt::Key_Up);
        QCOMPARE(h.store->selectedIndex(), std::optional<int>(0));
        QCOMPARE(palette->text(), QStringLiteral("/r"));

        // Shift+Tab is the field's: nothing completes.
        QTest::keyClick(palette, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(h.store->paletteText(), QStringLiteral("/r"));
        // Tab completes, with Control held too, and the caret ends after the command.
        QTest::keyClick(palette, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(palette->text(), QStringLiteral("/razu-area "));
        QTRY_COMPARE(palette->cursorPosition(), palette->text().size());
        QVERIFY(palette->hasFocus() || !QApplication::focusWidget());

        // Another window of the program keeps its keys.
        QWidget other;
        auto* field = new QLineEdit(&other);
        field->setText("abc");
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        KeyCounter counter;
        field->installEventFilter(&counter);
        const auto before = h.store->selectedIndex();
        const QString text = h.store->paletteText();
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(h.store->selectedIndex(), before);
        QCOMPARE(h.store->paletteText(), text);
        QCOMPARE(counter.keys, (QList<int>{Qt::Key_Down, Qt::Key_Tab, Qt::Key_Up}));
    }

    void theRouterFollowsTheLastClaim() {
        QWidget window;
        int first = 0, second = 0;
        auto& router = PaletteKeyRouter::shared();
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        router.claim(a, &window, [&](QKeyEvent*) { return ++first, true; });
        router.claim(b, &window, [&](QKeyEvent*) { return ++second, true; });
        router.resign(a); // not the owner: changes nothing
        QTest::keyClick(&window, Qt::Key_Down);
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
        router.resign(b);
        QTest::keyClick(&window, Qt::Key_Down);
        QCOMPARE(second, 1);
        QVERIFY(router.owner().isNull());
    }

    void escapeClearsThenCloses() {
        ClientFixture f;
        f.start();
        Hub h(f);
        auto* view = new HubView(*h.store, {});
        auto* panel = new HubPanel(view);
        panel->onCancel = [&] { return h.store->escape(); };
        bool closed = false;
        panel->onClose = [&] { closed = true; };
        QVERIFY(panel->showCentered());
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        auto* palette = view->findChild<QLineEdit*>("palette");
        // The panel follows the view: the command rows make it taller, top edge kept.
        const QRect closedUp = panel->geometry();
        QTest::keyClicks(palette, "/");
        QTRY_VERIFY(panel->height() > closedUp.height());
        QCOMPARE(panel->geometry().top(), closedUp.top());
        QCOMPARE(panel->width(), HubView::panelWidth);
        palette->clear();
        h.store->setPaletteText(QString());
        QTRY_COMPARE(panel->height(), closedUp.height());
        QTest::keyClicks(palette, "half a thought");
        QTest::keyClick(palette, Qt::Key_Escape);
        QVERIFY(palette->text().isEmpty());
        QVERIFY(!closed);
        QTest::keyClick(palette, Qt::Key_Escape);
        QVERIFY(closed);
        delete panel;
    }

    void rowClicksTakeTheirOwnWay() {
        ClientFixture f;
        f.start();
        Hub h(f);
        QList<HubAction> clicked;
        HubView view(*h.store, [&](const HubAction& action) { clicked << action; });
        view.show();
        auto* palette = view.findChild<QLineEdit*>("palette");

        // A row's own action goes straight out; the palette stays.
        QTest::keyClicks(palette, "still typing");
        QTest::mouseClick(row(view, "area"), Qt::LeftButton);
        QCOMPARE(clicked, QList<HubAction>{HubAction::captureArea()});
        QVERIFY(h.actions.isEmpty());
        QCOMPARE(palette->text(), QStringLiteral("still typing"));
        // A click on the row's text counts as a click on the row.
        QLabel* text = nullptr;
        for (QLabel* label : row(view, "area")->findChildren<QLabel*>())
            if (label->isVisible() && !text) text = label;
        QVERIFY(text);
        QTest::mouseClick(text, Qt::LeftButton);
        QCOMPARE(clicked.size(), 2);
        clicked.removeLast();

        // A command row goes through the store, which clears the palette.
        palette->clear();
        h.store->setPaletteText(QString());
        QTest::keyClicks(palette, "/razu");
        QVERIFY(row(view, "cmd-razu-area"));
        QTest::mouseClick(row(view, "cmd-razu-area"), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(h.actions, QList<HubAction>{HubAction::captureArea()});
        QVERIFY(palette->text().isEmpty());
        QTRY_VERIFY(!row(view, "cmd-razu-area"));
    }

    void rowsSurviveRebuildsAndShowTheSelection() {
        ClientFixture f;
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        auto* palette = view.findChild<QLineEdit*>("palette");
        QTest::keyClicks(palette, "/r");
        QWidget* record = row(view, "cmd-record");
        QVERIFY(record);
        QWidget* area = row(view, "area");
        QTest::keyClick(palette, Qt::Key_Down);
        const QString first = h.store->selectable().first().id;
        QVERIFY2(row(view, first), qPrintable(first));
        QVERIFY(row(view, first)->property("selected").toBool());
        // The capture section's rows are never highlighted, even with the same action.
        QVERIFY(!area->property("selected").toBool());
        // One more keystroke rebuilds the sections; the row views stay.
        QTest::keyClicks(palette, "e");
        QCOMPARE(row(view, "cmd-record"), record);
        QCOMPARE(row(view, "area"), area);
        // The edit reset the selection.
        for (const QWidget* child : view.findChildren<QWidget*>(QRegularExpression("^row-")))
            QVERIFY2(!child->property("selected").toBool(), qPrintable(child->objectName()));
    }

    void theColumnFollowsItsContentUpTo300() {
        for (const int count : {1, 30}) {
            ClientFixture f;
            scriptDay(f.service, count);
            f.start();
            Hub h(f);
            HubView view(*h.store, {});
            view.show();
            h.load();
            QScrollArea* column = view.column();
            const int content = column->widget()->heightForWidth(HubView::panelWidth);
            // The layout settles on the event loop's next turns.
            QTRY_COMPARE(column->height(), std::min(content, HubView::columnMaxHeight));
            QCOMPARE(view.width(), HubView::panelWidth);
            QTRY_COMPARE(view.height(), view.sizeHint().height());
            // The column shows that it scrolls exactly while it does: a thin bar over its
            // right margin, clear of the rows, that moves the column when dragged.
            auto* cue = view.findChild<QScrollBar*>("columnCue");
            QVERIFY(cue);
            if (count == 1) {
                QVERIFY(content <= HubView::columnMaxHeight);
                QVERIFY(!cue->isVisible());
                continue;
            }
            QVERIFY(content > HubView::columnMaxHeight);
            QVERIFY(column->verticalScrollBar()->maximum() > 0);
            QTRY_VERIFY(cue->isVisible());
            QCOMPARE(cue->maximum(), column->verticalScrollBar()->maximum());
            const QRect bar(cue->mapTo(&view, QPoint(0, 0)), cue->size());
            QVERIFY(bar.height() > HubView::columnMaxHeight / 2);
            for (const QWidget* shown : view.findChildren<QWidget*>(QRegularExpression("^row-"))) {
                if (!shown->isVisible() || !column->isAncestorOf(shown)) continue;
                const QRect at(shown->mapTo(&view, QPoint(0, 0)), shown->size());
                QVERIFY2(at.right() < bar.left(), qPrintable(shown->objectName()));
            }
            cue->setValue(cue->maximum());
            QCOMPARE(column->verticalScrollBar()->value(), column->verticalScrollBar()->maximum());
            column->verticalScrollBar()->setValue(0);
            QCOMPARE(cue->value(), 0);
            QVERIFY(save(view, "hubview-column-cue.png"));
        }
    }

    void theMeetingStripOnlyDuringAMeeting() {
        ClientFixture f;
        f.start();
        Hub h(f);
        QList<HubAction> clicked;
        HubView view(*h.store, [&](const HubAction& action) { clicked << action; });
        view.show();
        QVERIFY(!view.findChild<QWidget*>("meetingStrip"));
        const int without = view.height();

        MeetingStripState state;
        state.elapsed = 3725;
        state.caption = "we agreed on <b>Friday</b>";
        h.store->meetingChanged(state);
        auto* strip = view.findChild<QWidget*>("meetingStrip");
        QVERIFY(strip && strip->isVisible());
        QVERIFY(view.height() > without);
        QCOMPARE(strip->findChild<QLabel*>("meetingStatus")->text(),
                 QStringLiteral("recording 1:02:05"));
        auto* caption = strip->findChild<QLabel*>("meetingCaption");
        QCOMPARE(caption->textFormat(), Qt::PlainText);
        QVERIFY(caption->isVisible());
        QVERIFY(!strip->findChild<QLabel*>("meetingNote")->isVisible());
        QTest::mouseClick(strip->findChild<QLabel*>("meetingPause"), Qt::LeftButton);
        QTest::mouseClick(strip->findChild<QLabel*>("meetingStop"), Qt::LeftButton);
        QCOMPARE(clicked, (QList<HubAction>{HubAction::meeting(MeetingVerb::pause),
                                            HubAction::meeting(MeetingVerb::stop)}));

        state.paused = true;
        state.caption.clear();
        h.store->meetingChanged(state);
        QCOMPARE(strip->findChild<QLabel*>("meetingPause")->text(),
                 QStringLiteral("\u25b6 resume"));
        // The caption fades out with its last text, then goes.
        QVERIFY(caption->isVisible() && caption->graphicsEffect());
        QCOMPARE(caption->text(), QStringLiteral("we agreed on <b>Friday</b>"));
        QTRY_VERIFY(!caption->isVisible());
        QVERIFY(!caption->graphicsEffect());
        QTest::keyClicks(strip->findChild<QLineEdit*>("meetingTitle"), "Standup");
        QCOMPARE(h.store->meetingTitle(), QStringLiteral("Standup"));

        h.store->meetingChanged(std::nullopt);
        QTRY_VERIFY(!view.findChild<QWidget*>("meetingStrip"));
        QTRY_COMPARE(view.height(), without);
    }

    void theDropOverlayLetsClicksThrough() {
        ClientFixture f;
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        auto* overlay = view.findChild<QWidget*>("dropOverlay");
        QVERIFY(!overlay->isVisible());
        h.store->dropTargeted = true;
        h.store->rebuild();
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), view.rect());
        QWidget* area = row(view, "area");
        const QPoint middle = area->mapTo(&view, area->rect().center());
        QWidget* hit = view.childAt(middle);
        QVERIFY(hit == area || area->isAncestorOf(hit));
        h.store->dropTargeted = false;
        h.store->rebuild();
        QVERIFY(!overlay->isVisible());
    }

    void facesLoadOnceAndAFailureKeepsThePlaceholder() {
        ClientFixture f;
        scriptDay(f.service, 2);
        f.service.reply("GET", "/w/acme/faces/2026-05-27.png",
                        FakeReply::text(200, png(8), "image/png"));
        f.service.reply("GET", "/w/acme/faces/2026-05-25.png", FakeReply::status(404));
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        h.load();
        QWidget* good = row(view, "day-2026-05-27")->findChild<QWidget*>("face");
        QWidget* bad = row(view, "day-2026-05-25")->findChild<QWidget*>("face");
        QVERIFY(good && bad);
        QTRY_VERIFY2(good->property("loaded").toBool(),
                     f.service.requests().last().path.constData());
        QTRY_COMPARE(f.service.requests("GET", "/w/acme/faces/2026-05-25.png").size(), 1);
        QTest::qWait(50);
        QVERIFY(!bad->property("loaded").toBool());
        // Typing rebuilds the sections; the faces stay and nothing is asked again.
        QTest::keyClicks(view.findChild<QLineEdit*>("palette"), "a");
        QCOMPARE(row(view, "day-2026-05-27")->findChild<QWidget*>("face"), good);
        QVERIFY(good->property("loaded").toBool());
        QCOMPARE(f.service.requests("GET", "/w/acme/faces/2026-05-27.png").size(), 1);
    }

    // A board title wider than the panel ends in an ellipsis inside the header's padding and
    // tells the whole title in its tooltip; the assistant's label keeps its place beside it.
    void longHeaderTextEndsInAnEllipsis() {
        ClientFixture f;
        const QString title = QStringLiteral("Quarterly planning for the platform team, the "
                                             "release train and the customer escalations");
        QJsonObject today = todayJSON(entries(2), "diary-2026-05-28", true, "working");
        today["title"] = title;
        f.service.reply("GET", "/api/v1/diary/status",
                        FakeReply::json(200, diaryJSON(true, "working")));
        f.service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, today));
        f.service.reply("GET", "/api/v1/diary/days", FakeReply::json(200, daysJSON({})));
        f.service.reply("GET", "/api/v1/tray", FakeReply::json(200, trayJSON(0)));
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        h.load();
        auto* label = view.findChild<QLabel*>("boardTitle");
        QVERIFY(label);
        QTRY_VERIFY2(label->isVisible() && label->text().endsWith(QStringLiteral("…")),
                     qPrintable(label->text()));
        QVERIFY(title.startsWith(label->text().chopped(1)));
        QCOMPARE(label->toolTip(), title);
        const QRect shown = QRect(label->mapTo(&view, QPoint(0, 0)), label->size());
        QVERIFY2(shown.right() < view.width() - 18, qPrintable(QString::number(shown.right())));
        auto* tavi = view.findChild<QWidget*>("taviLabel");
        QTRY_VERIFY(tavi->isVisible());
        QCOMPARE(view.findChild<QLabel*>("taviText")->text(), QStringLiteral("tavi working"));
        const QRect taviShown = QRect(tavi->mapTo(&view, QPoint(0, 0)), tavi->size());
        QVERIFY(taviShown.left() > shown.right());
        QVERIFY(taviShown.right() < view.width() - 18 + 1);
        QVERIFY(save(view, "hubview-long-title.png"));
    }

    // A row whose text wraps shows both lines whole, descenders included; a command's hint
    // takes the room its short name leaves and shows whole, on two lines where it must.
    void wrappedRowsAndCommandHintsShowWhole() {
        ClientFixture f;
        f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
        f.keychain->setToken("http://elsewhere.invalid", "tok-x");
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The line a real program's Qt would need for the text at the width it was given.
        const auto fitsWhole = [&](QLabel* label, int lines) {
            QVERIFY(label && label->isVisible());
            const QRect need = QFontMetrics(label->font())
                                   .boundingRect(QRect(0, 0, label->width(), 10000),
                                                 Qt::TextWordWrap, label->text());
            QVERIFY2(need.height() >= lines * QFontMetrics(label->font()).height(),
                     qPrintable(label->text()));
            QVERIFY2(label->height() >= need.height(), qPrintable(QStringLiteral("%1: %2 < %3")
                                                                      .arg(label->text())
                                                                      .arg(label->height())
                                                                      .arg(need.height())));
            QWidget* row = label->parentWidget();
            QVERIFY(row->rect().contains(label->geometry()));
            QVERIFY(label->toolTip().isEmpty()); // nothing was cut
        };
        QWidget* signedOut = row(view, "signed-out");
        QVERIFY(signedOut);
        QTRY_VERIFY(signedOut->findChild<QLabel*>("rowText")->height() > 0);
        fitsWhole(signedOut->findChild<QLabel*>("rowText"), 2);
        if (QTest::currentTestFailed()) return;
        // The row sits whole in the column.
        const QRect inColumn(signedOut->mapTo(view.column()->widget(), QPoint(0, 0)),
                             signedOut->size());
        QVERIFY(view.column()->widget()->rect().contains(inColumn));
        QVERIFY(save(view, "hubview-wrapped-row.png"));

        QTest::keyClicks(view.findChild<QLineEdit*>("palette"), "/");
        QList<HubRow> commands;
        for (const HubSection& section : h.store->sections())
            if (section.id == QLatin1String("commands")) commands = section.rows;
        QVERIFY(commands.size() > 10);
        int wrapped = 0;
        for (const HubRow& command : std::as_const(commands)) {
            QWidget* shown = row(view, command.id);
            QVERIFY2(shown, qPrintable(command.id));
            auto* hint = shown->findChild<QLabel*>("rowHint");
            QTRY_VERIFY(hint->width() > 0);
            QCOMPARE(hint->text(), *command.hint);
            fitsWhole(hint, 1);
            if (QTest::currentTestFailed()) return;
            // The command's name keeps its one line.
            auto* name = shown->findChild<QLabel*>("rowText");
            QVERIFY2(name->height() < 2 * QFontMetrics(name->font()).height(),
                     qPrintable(command.text));
            if (hint->height() >= 2 * QFontMetrics(hint->font()).height()) ++wrapped;
        }
        // "/forget [5|15|60] — drop the last minutes of Rewind" and its like need two lines.
        QVERIFY(wrapped >= 1);
        QVERIFY(save(view, "hubview-command-hints.png"));
    }

    // Down walks the whole command list: the column scrolls so that the selected row is
    // always in sight, and Return runs the row the user sees.
    void theSelectionStaysInSight() {
        ClientFixture f;
        scriptDay(f.service, 6);
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        h.load();
        auto* palette = view.findChild<QLineEdit*>("palette");
        QTest::keyClicks(palette, "/");
        const int count = int(h.store->selectable().size());
        QVERIFY(count > 10);
        QScrollArea* column = view.column();
        // A short column (the panel's room on a small screen), far shorter than the list; it
        // ends above a heading that would be left alone at its bottom, by a heading and a row
        // at most.
        const auto cutTo = [column](int height) {
            return column->height() <= height && column->height() > height - 60;
        };
        QTRY_VERIFY2(cutTo(HubView::columnMaxHeight),
                     qPrintable(QString::number(column->height())));
        QTRY_COMPARE(view.height(), view.sizeHint().height());
        const int before = column->height();
        view.setHeightLimit(view.height() - 150);
        QTRY_VERIFY2(cutTo(before - 150), qPrintable(QString::number(column->height())));
        QTRY_VERIFY(column->verticalScrollBar()->maximum() > 0); // the list is taller
        const auto inSight = [&](QWidget* shown) {
            const QRect area(shown->mapTo(column->viewport(), QPoint(0, 0)), shown->size());
            return column->viewport()->rect().contains(area);
        };
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(palette, Qt::Key_Down);
            const QString id = h.store->selectable()[i].id;
            QTRY_VERIFY2(inSight(row(view, id)), qPrintable(id));
        }
        QVERIFY(column->verticalScrollBar()->value() > 0);
        QVERIFY(save(view, "hubview-commands-scrolled.png"));
        // Back up to the first.
        for (int i = 0; i < count - 1; ++i)
            QTest::keyClick(palette, Qt::Key_Up);
        QTRY_VERIFY(inSight(row(view, h.store->selectable().first().id)));
        // Down to the last again, and run it: it is the one in sight.
        for (int i = 0; i < count - 1; ++i)
            QTest::keyClick(palette, Qt::Key_Down);
        const HubRow last = h.store->selectable().last();
        QTRY_VERIFY(inSight(row(view, last.id)));
        QCOMPARE(last.id, QStringLiteral("cmd-settings"));
        QTest::keyClick(palette, Qt::Key_Return);
        QCOMPARE(h.actions, QList<HubAction>{HubAction::openSettings()});
    }

    // Short of room (a large scale on a small screen), the column gives way first: the view
    // fits the room and the column scrolls; with room again it is as before.
    void aHeightLimitShortensTheColumn() {
        ClientFixture f;
        scriptDay(f.service, 12);
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        h.load();
        QTRY_COMPARE(view.column()->height(), HubView::columnMaxHeight);
        QTRY_COMPARE(view.height(), view.sizeHint().height());
        const int full = view.height();
        view.setHeightLimit(full - 100);
        QTRY_COMPARE(view.height(), full - 100);
        QCOMPARE(view.column()->height(), HubView::columnMaxHeight - 100);
        QVERIFY(view.column()->verticalScrollBar()->maximum() > 0);
        // Something beside the column grows: the column gives way again.
        MeetingStripState state;
        state.elapsed = 5;
        h.store->meetingChanged(state);
        QTRY_COMPARE(view.height(), full - 100);
        // Never below a few rows.
        view.setHeightLimit(50);
        QTRY_COMPARE(view.column()->height(), HubView::columnMinHeight);
        view.setHeightLimit(std::nullopt);
        h.store->meetingChanged(std::nullopt);
        QTRY_COMPARE(view.column()->height(), HubView::columnMaxHeight);
        QTRY_COMPARE(view.height(), full);
    }

    // Symbols that the desktop's fonts lack (the file entry's, the clipboard's, the
    // listened board's) are drawn as stand-ins the font has, never as boxes.
    void rowSymbolsAreOnesTheFontDraws() {
        ClientFixture f;
        scriptDay(f.service, 6);
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        h.load();
        OutboxSnapshot outbox;
        for (const QString& kind : {QStringLiteral("clipboard"), QStringLiteral("voice")})
            outbox.items << OutboxItemState{kind, kind, f.time.now().addSecs(-90),
                                            4096, 1,    f.time.now().addSecs(60)};
        outbox.pendingCount = 2;
        outbox.pendingBytes = 8192;
        h.store->outboxChanged(outbox);
        QStringList checked;
        // The listened board's row is named after its address.
        for (const QString& id : {QStringLiteral("entry-5"), QStringLiteral("item-clipboard"),
                                  QStringLiteral("item-voice"),
                                  QStringLiteral("listen-https://svc.example/boards/core")}) {
            QWidget* shown = row(view, id);
            QVERIFY2(shown, qPrintable(id));
            auto* text = shown->findChild<QLabel*>("rowText");
            for (const char32_t c : text->text().toUcs4())
                QVERIFY2(DisplaySymbols::drawable(c, text->font()), qPrintable(text->text()));
            checked << text->text();
        }
        QVERIFY2(checked[0].endsWith(QStringLiteral("entry 5 of the day")), qPrintable(checked[0]));
    }

    // A column that holds no more than it shows (signed out: one row) shows no scroll bar,
    // and nothing in it scrolls.
    void aColumnThatFitsShowsNoScrollBar() {
        ClientFixture f;
        f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
        f.keychain->setToken("http://elsewhere.invalid", "tok-x");
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(300);
        QScrollArea* column = view.column();
        auto* cue = view.findChild<QScrollBar*>("columnCue");
        QVERIFY(cue);
        QTRY_COMPARE(view.height(), view.sizeHint().height());
        QCOMPARE(column->verticalScrollBar()->maximum(), 0);
        QVERIFY(!cue->isVisible());
    }

    // Looked at by hand: fonts, alignment, nothing clipped.
    void screenshots() {
        {
            ClientFixture f;
            // No token for this service, only for another one: signed out here.
            f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
            f.keychain->setToken("http://elsewhere.invalid", "tok-x");
            f.start();
            QVERIFY(!f.account->tokenState().token);
            Hub h(f);
            HubView view(*h.store, {});
            view.show();
            QVERIFY(save(view, "hubview-signed-out.png"));
        }
        ClientFixture f;
        scriptDay(f.service, 9);
        f.service.reply("GET", "/w/acme/faces/2026-05-27.png",
                        FakeReply::text(200, png(8), "image/png"));
        QJsonObject hit{{"group", "cards"},
                        {"title", "Budget <i>review</i> for the second quarter"},
                        {"path", "/w/acme/cards/12"},
                        {"slug", "diary-2026-05-20"}};
        f.service.reply("GET", "/w/acme/api/v1/search",
                        FakeReply::json(200, QJsonObject{{"boards", QJsonArray{}},
                                                         {"cards", QJsonArray{hit, hit}}}));
        f.start();
        Hub h(f);
        HubView view(*h.store, {});
        view.show();
        h.load();
        MeetingStripState state;
        state.elapsed = 754;
        state.caption = "so the release moves to Thursday and the review stays on Monday";
        state.note = "mic only";
        h.store->meetingChanged(state);
        // A title that fits is shown whole, without a tooltip.
        QCOMPARE(view.findChild<QLabel*>("boardTitle")->text(), QStringLiteral("Thursday"));
        QVERIFY(view.findChild<QLabel*>("boardTitle")->toolTip().isEmpty());
        QVERIFY(save(view, "hubview-busy-day.png"));
        // Every section at once (the column's whole content), the outbox's too.
        OutboxSnapshot outbox;
        for (const QString& kind : {QStringLiteral("clipboard"), QStringLiteral("area")})
            outbox.items << OutboxItemState{kind,  kind, f.time.now().addSecs(-300),
                                            52000, 2,    f.time.now().addSecs(40)};
        outbox.pendingCount = 2;
        outbox.pendingBytes = 104000;
        outbox.lastError = QStringLiteral("HTTP 503 \u2014 the service is restarting");
        h.store->outboxChanged(outbox);
        QVERIFY(save(*view.column()->widget(), "hubview-all-sections.png"));

        h.store->meetingChanged(std::nullopt);
        QTest::keyClicks(view.findChild<QLineEdit*>("palette"), "?budget");
        f.time.advance(1);
        QTRY_VERIFY(h.store->searchRows() && !h.store->searchRows()->isEmpty());
        QTest::keyClick(view.findChild<QLineEdit*>("palette"), Qt::Key_Down);
        QVERIFY(save(view, "hubview-results.png"));

        h.store->dropTargeted = true;
        h.store->rebuild();
        QVERIFY(save(view, "hubview-drop.png"));
    }
};

RAZU_QTEST_MAIN_FIXED_FONTS(TestHubView)
#include "TestHubView.moc"
