#include "app/shell/StatusItem.h"
#include "core/rewind/RewindGate.h"
#include "support/Contrast.h"
#include "support/X11TestKeys.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <optional>

using namespace razu;
using razu::test::contrast;
using razu::test::xdotool;

namespace {

QPalette fixedPalette() {
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    return palette;
}

StatusItemFacts quietFacts() {
    return StatusItemFacts::gather({}, std::nullopt, std::nullopt, false,
                                   HotKeySpec::defaultSummon);
}

// Rewind capturing with its pause chord in force, the native chords, a voice model, no
// meeting.
StatusMenuInput capturingState() {
    StatusMenuInput input;
    StatusMenuInput::Rewind rewind;
    rewind.captureEnabled = true;
    rewind.state.running = true;
    rewind.state.verdict = RewindGate::Verdict::sample();
    rewind.state.framesToday = 3;
    rewind.header = StatusItemText::rewindMenuHeader(
        rewind.state, std::nullopt, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
    rewind.pauseHint = QStringLiteral("Alt+Shift+P");
    input.rewind = rewind;
    input.nativeCombos = true;
    input.areaHint = QStringLiteral("Shift+Super+4");
    input.screenHint = QStringLiteral("Shift+Super+3");
    input.clipboardHint = QStringLiteral("Alt+Shift+C");
    input.voiceHint = QStringLiteral("Alt+Space");
    input.voiceModelDownloaded = true;
    input.meetingChord = QStringLiteral("Alt+Shift+M");
    return input;
}

// No Rewind engine, a paused meeting, no voice model, the fallback chords.
StatusMenuInput meetingState() {
    StatusMenuInput input;
    input.nativeCombos = false;
    input.areaHint = QStringLiteral("Alt+Shift+4");
    input.screenHint = QStringLiteral("Alt+Shift+3");
    input.clipboardHint = QStringLiteral("Alt+Shift+C");
    input.voiceHint = QStringLiteral("Alt+Space");
    input.meeting = MeetingState::paused;
    return input;
}

// Where screenshots go: RAZU_TEST_ARTIFACTS, else the working folder (the build tree).
QString artifact(const QString& name) {
    const QString dir = qEnvironmentVariableIsSet("RAZU_TEST_ARTIFACTS")
                            ? qEnvironmentVariable("RAZU_TEST_ARTIFACTS")
                            : QDir::currentPath();
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// Waits until the window is on screen and painted, then saves the whole screen.
void screenshot(QWidget* shown, const QString& name) {
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QCoreApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QVERIFY(screen->grabWindow(0).save(artifact(name)));
}

// Colours equal but for the rounding of anti-aliased edges.
bool near(const QColor& a, const QColor& b) {
    return a.alpha() == 255 && std::abs(a.red() - b.red()) <= 24 &&
           std::abs(a.green() - b.green()) <= 24 && std::abs(a.blue() - b.blue()) <= 24;
}

// The pixels of the icon laid on the panel's colour that stand out from it by 3:1 or more.
int standingOut(const QImage& icon, const QColor& panel) {
    QImage laid(icon.size(), QImage::Format_RGB32);
    laid.fill(panel);
    QPainter painter(&laid);
    painter.drawImage(0, 0, icon);
    painter.end();
    int count = 0;
    for (int y = 0; y < laid.height(); ++y)
        for (int x = 0; x < laid.width(); ++x)
            if (contrast(laid.pixelColor(x, y), panel) >= 3) ++count;
    return count;
}

QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

QAction* actionTitled(const QMenu* menu, const QString& prefix) {
    for (QAction* action : menu->actions())
        if (action->text().startsWith(prefix)) return action;
    return nullptr;
}

QPoint centre(const QRect& rect) {
    return rect.center();
}

// The tray's window for the icon, once the tray host has taken it in and it is on screen.
bool iconShown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget->windowHandle() && widget->windowHandle()->isExposed();
    return false;
}

bool clickAt(const QPoint& point, int button) {
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                    QString::number(point.y())}) &&
           xdotool({QStringLiteral("click"), QString::number(button)});
}

} // namespace

class TestStatusItem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The test session's window manager has a tray.
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    }

    void iconPicture_data() {
        QTest::addColumn<bool>("attention");
        QTest::addColumn<bool>("tavi");
        QTest::addColumn<bool>("rewind");
        QTest::addColumn<int>("recording"); // -1 none, 0 recording, 1 paused
        QTest::newRow("plain") << false << false << false << -1;
        QTest::newRow("every dot") << true << true << true << -1;
        QTest::newRow("attention only") << true << false << false << -1;
        QTest::newRow("recording") << false << false << true << 0;
        QTest::newRow("recording paused") << false << false << false << 1;
    }

    void iconPicture() {
        QFETCH(bool, attention);
        QFETCH(bool, tavi);
        QFETCH(bool, rewind);
        QFETCH(int, recording);
        StatusDots dots;
        dots.state = attention ? HubViewModel::StatusItemState::attention
                               : HubViewModel::StatusItemState::plain;
        dots.taviWorking = tavi;
        dots.rewindCapturing = rewind;
        const std::optional<bool> mark =
            recording < 0 ? std::nullopt : std::optional<bool>(recording == 1);

        for (const int size : {22, 44}) {
            const QImage image = StatusItem::iconImage(size, dots, mark, fixedPalette());
            QCOMPARE(image.size(), QSize(size, size));
            const double k = size / 22.0;
            const auto at = [&](double x, double y) {
                return image.pixelColor(int(x * k), int(y * k));
            };
            // The sparkle's middle: light, whatever the palette's text colour.
            QVERIFY(near(at(11, 11), QColor(250, 250, 250)));
            // Bottom right: attention in the highlight colour.
            if (attention)
                QVERIFY(near(at(18, 18), QColor(0, 122, 255)));
            else
                QCOMPARE(at(18, 18).alpha(), 0);
            // Bottom left: the assistant at work, a faint highlight (the highlight over the
            // glyph's light colour, so that it looks the same on any tray).
            if (tavi)
                QVERIFY(near(at(4, 18), QColor(150, 199, 252)));
            else
                QCOMPARE(at(4, 18).alpha(), 0);
            // Top right: Rewind capturing, red.
            if (rewind)
                QVERIFY(near(at(18, 4), QColor(255, 59, 48)));
            else
                QCOMPARE(at(18, 4).alpha(), 0);
            // Top left: the recording mark, a red dot or two light bars in a dark outline.
            if (recording == 0) QVERIFY(near(at(3.75, 3.75), QColor(255, 59, 48)));
            if (recording == 1) {
                // The bars' light middles are whole pixels only at the larger size.
                if (size == 44) {
                    QVERIFY(near(at(2.1, 3.5), QColor(250, 250, 250)));
                    QVERIFY(near(at(5.9, 3.5), QColor(250, 250, 250)));
                }
                QVERIFY(at(4.1, 3.5).lightness() < 80); // the outline between the bars
            }
            if (recording < 0) QCOMPARE(at(3.5, 3.5).alpha(), 0);
        }
    }

    // The icon reads on any tray: on a white, a mid-grey (the window manager's default) and
    // a black panel, much of it stands out from the panel by at least 3:1, the least
    // contrast a graphic needs to be made out. A plain dark sparkle would not on the dark
    // panels, nor a plain light one on the white panel. Pictures of the three are kept.
    void theIconReadsOnLightAndDarkTrays() {
        StatusDots dots;
        dots.state = HubViewModel::StatusItemState::attention;
        for (const int size : {16, 22, 24, 32}) {
            const QImage plain = StatusItem::iconImage(size, {}, std::nullopt, fixedPalette());
            // The glyph's own area, outline included.
            int covered = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (plain.pixelColor(x, y).alphaF() > 0.5f) ++covered;
            QVERIFY(covered > size * size / 8);
            for (const QColor panel : {QColor(Qt::white), QColor(0x55, 0x55, 0x55),
                                       QColor(Qt::black), QColor(0x30, 0x8c, 0xc6)}) {
                const int standing = standingOut(plain, panel);
                QVERIFY2(standing * 10 >= covered * 4,
                         qPrintable(QStringLiteral("%1 px on %2: %3 of %4 pixels stand out")
                                        .arg(size)
                                        .arg(panel.name())
                                        .arg(standing)
                                        .arg(covered)));
            }
        }
        // What a tray of each kind shows, at the size the test tray uses and at twice it.
        QImage strip(3 * 48, 2 * 48, QImage::Format_RGB32);
        QPainter painter(&strip);
        int column = 0;
        for (const QColor panel :
             {QColor(0xf2, 0xf2, 0xf2), QColor(0x55, 0x55, 0x55), QColor(Qt::black)}) {
            painter.fillRect(column * 48, 0, 48, 96, panel);
            painter.drawImage(column * 48 + 13, 13,
                              StatusItem::iconImage(22, dots, std::nullopt, fixedPalette()));
            painter.drawImage(column * 48 + 2, 50,
                              StatusItem::iconImage(44, dots, false, fixedPalette()));
            ++column;
        }
        painter.end();
        // Four times as large, pixel for pixel, to be looked at.
        QVERIFY(strip.scaled(strip.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(artifact(QStringLiteral("tray-icon-on-panels.png"))));
    }

    void trayIconAppearsAndClicks() {
        StatusItem item;
        int leftClicks = 0;
        item.onLeftClick = [&] { ++leftClicks; };
        item.show();
        QSystemTrayIcon* tray = item.trayIcon();
        QVERIFY(tray->isVisible());
        // Embedded into the tray along the top edge of the screen.
        QTRY_VERIFY(iconShown());
        QVERIFY(tray->geometry().isValid() && tray->geometry().width() > 0);
        QVERIFY2(tray->geometry().top() < 24, qPrintable(QStringLiteral("icon at %1,%2")
                                                             .arg(tray->geometry().x())
                                                             .arg(tray->geometry().y())));

        // A left click on the icon.
        QVERIFY(clickAt(centre(tray->geometry()), 1));
        QTRY_COMPARE(leftClicks, 1);
        QVERIFY(!item.menu()->isVisible());
    }

    void tooltipFollowsTheState() {
        StatusItem item;
        item.render(quietFacts(), std::nullopt);
        QCOMPARE(item.trayIcon()->toolTip(), QStringLiteral("Brisquel Vuze (Alt+Shift+V)"));
        QCOMPARE(item.dots(), StatusDots());

        StatusItemFacts facts = quietFacts();
        facts.bufferedSnaps = 2;
        facts.rewindCapturing = true;
        item.render(facts, MeetingStripState{65, false, QStringLiteral("Standup")});
        QCOMPARE(item.trayIcon()->toolTip(),
                 QStringLiteral("Brisquel Vuze — 2 captures buffered (Alt+Shift+V) — Rewind is "
                                "capturing\n● Meeting recording · 01:05"));
        QCOMPARE(item.dots().state, HubViewModel::StatusItemState::attention);
        QVERIFY(item.dots().rewindCapturing);

        // The meeting over: the icon and tooltip lose the recording.
        item.render(quietFacts(), std::nullopt);
        QCOMPARE(item.trayIcon()->toolTip(), QStringLiteral("Brisquel Vuze (Alt+Shift+V)"));
    }

    void rightClickMenuFollowsTheState() {
        StatusItem item;
        StatusMenuInput state = capturingState();
        item.menuInput = [&] { return state; };
        QList<StatusMenuAction> chosen;
        item.onAction = [&](StatusMenuAction action) { chosen << action; };
        item.show();
        QSystemTrayIcon* tray = item.trayIcon();
        QTRY_VERIFY(iconShown());
        QMenu* menu = item.menu();

        // Right click: the menu is built from the state of that moment.
        QVERIFY(clickAt(centre(tray->geometry()), 3));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(texts(menu),
                 QStringList({"● Rewind is capturing · 3 today", "Pause for 1 hour\tAlt+Shift+P",
                              "Pause until tomorrow", "Forget the last 5 minutes",
                              "Forget the last hour", "Open today's Rewind", "-",
                              "Vuze area\tShift+Super+4", "Vuze screen\tShift+Super+3",
                              "Vuze clipboard\tAlt+Shift+C", "Voice note\thold Alt+Space",
                              "Record meeting\tAlt+Shift+M", "-", "Open today's board", "-",
                              "Settings…", "Quit Brisquel Vuze"}));
        QAction* header = menu->actions().first();
        QVERIFY(!header->isEnabled());
        QVERIFY(!header->icon().isNull()); // the red of the capturing glyph
        QVERIFY(!actionTitled(menu, "Voice note")->isEnabled());
        QCOMPARE(actionTitled(menu, "Settings")->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+,")));
        QCOMPARE(actionTitled(menu, "Quit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QCOMPARE(actionTitled(menu, "Quit")->data().toInt(), int(StatusMenuAction::quitRequested));
        screenshot(menu, QStringLiteral("tray-menu-capturing.png"));

        // Choosing an item hands its action over and closes the menu.
        QAction* forget = actionTitled(menu, "Forget the last hour");
        QVERIFY(clickAt(menu->mapToGlobal(menu->actionGeometry(forget).center()), 1));
        QTRY_VERIFY(!menu->isVisible());
        QTRY_COMPARE(chosen, QList<StatusMenuAction>{StatusMenuAction::rewindForgetHour});

        // The next right click sees the new state.
        state = meetingState();
        QVERIFY(clickAt(centre(tray->geometry()), 3));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(texts(menu),
                 QStringList({"Vuze area\tAlt+Shift+4", "Vuze screen\tAlt+Shift+3",
                              "Vuze clipboard\tAlt+Shift+C",
                              "Voice note — download model in Settings\tAlt+Space",
                              "Stop recording", "Resume recording", "-", "Open today's board",
                              "Use native Shift+Super+3 / Shift+Super+4…", "-", "Settings…",
                              "Quit Brisquel Vuze"}));
        QVERIFY(actionTitled(menu, "Voice note")->isEnabled());
        screenshot(menu, QStringLiteral("tray-menu-meeting.png"));

        QAction* resume = actionTitled(menu, "Resume recording");
        QVERIFY(clickAt(menu->mapToGlobal(menu->actionGeometry(resume).center()), 1));
        QTRY_VERIFY(!menu->isVisible());
        QTRY_COMPARE(chosen.size(), 2);
        QCOMPARE(chosen.last(), StatusMenuAction::pauseMeeting);

        // The keys the menu shows choose their items while it is open, as a user presses
        // them; other keys with Ctrl choose nothing.
        for (const auto& [keys, action] : {std::pair{"ctrl+comma", StatusMenuAction::openSettings},
                                           std::pair{"ctrl+q", StatusMenuAction::quitRequested}}) {
            // A press right after a menu closed can go to the closing menu.
            QTest::qWait(300);
            QVERIFY(clickAt(centre(tray->geometry()), 3));
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 3000);
            const qsizetype before = chosen.size();
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")}));
            QVERIFY(xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}));
            QTRY_VERIFY(!menu->isVisible());
            QTRY_COMPARE(chosen.size(), before + 1);
            QCOMPARE(chosen.last(), action);
        }
    }
};

QTEST_MAIN(TestStatusItem)
#include "TestStatusItem.moc"
