#include "app/base/OwnWindows.h"
#include "app/shell/HubPanel.h"
#include "platform/linux/X11WindowManager.h"
#include "support/FakeWindowPlacement.h"
#include "support/ForeignX11Window.h"
#include "support/X11Client.h"
#include "support/X11DragSource.h"
#include "support/X11TestKeys.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace razu;
using razu::platform::X11WindowManager;
using razu::test::connectX11;
using razu::test::ForeignX11Window;
using razu::test::internAtom;
using razu::test::syncX11;
using razu::test::X11Client;
using razu::test::X11DragSource;
using razu::test::xdotool;

namespace {

// Content whose size hint the test sets, with a text field that holds the focus, as the
// hub's palette does.
class Content : public QWidget {
public:
    explicit Content(QSize hint)
        : hint_(hint) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        auto* title = new QLabel(QStringLiteral("Hub · test content"));
        layout->addWidget(title);
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("palette"));
        field->setPlaceholderText(QStringLiteral("type a command"));
        layout->addWidget(field);
        layout->addStretch();
    }

    QSize sizeHint() const override { return hint_; }
    void setHint(QSize hint) {
        hint_ = hint;
        updateGeometry();
    }

    QLineEdit* field = nullptr;

private:
    QSize hint_;
};

// The real window manager, with a record of the windows the panel handed the focus to.
class RecordingWindowManager : public platform::WindowManager {
public:
    X11WindowManager real;
    QList<quint32> activated;
    bool namesNoActiveWindow = false; // as sway's XWayland: no window is ever named active

    std::optional<QString> unavailableReason() const override { return real.unavailableReason(); }
    quint32 activeWindow() override { return namesNoActiveWindow ? 0 : real.activeWindow(); }
    bool isOwnWindow(quint32 window) override { return real.isOwnWindow(window); }
    void activate(quint32 window) override {
        activated << window;
        real.activate(window);
    }
    bool compositing() override { return real.compositing(); }
    bool leftButtonHeld() override { return real.leftButtonHeld(); }
    void keepOnAllWorkspaces(quint32 window) override { real.keepOnAllWorkspaces(window); }
};

// Counts the panel's size changes.
class ResizeCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) ++count;
        return false;
    }
};

// The X input focus to no window at all, as sway's XWayland sets it when it keeps the
// focus off a window that took it itself before it was mapped.
void focusToNoWindow() {
    const X11Client client = connectX11();
    if (!client.connection) return;
    xcb_set_input_focus(client.connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_NONE,
                        XCB_CURRENT_TIME);
    // and names no window active, as its window manager does
    const xcb_window_t none = XCB_NONE;
    xcb_change_property(client.connection, XCB_PROP_MODE_REPLACE, client.screen->root,
                        internAtom(client.connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &none);
    syncX11(client.connection);
    xcb_disconnect(client.connection);
}

// The window that has the X input focus; 0 for none or the pointer's root.
quint32 xFocus() {
    const X11Client client = connectX11();
    if (!client.connection) return 0;
    quint32 focus = 0;
    if (xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(
            client.connection, xcb_get_input_focus(client.connection), nullptr)) {
        focus = reply->focus > 1 ? reply->focus : 0;
        std::free(reply);
    }
    xcb_disconnect(client.connection);
    return focus;
}

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString artifact(const QString& name) {
    const QString dir = qEnvironmentVariableIsSet("RAZU_TEST_ARTIFACTS")
                            ? qEnvironmentVariable("RAZU_TEST_ARTIFACTS")
                            : QDir::currentPath();
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

bool pointerTo(const QPoint& point) {
    return xdotool(
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

} // namespace

class TestHubPanel : public QObject {
    Q_OBJECT
private slots:
    void init() {
        manager_ = std::make_unique<RecordingWindowManager>();
        QVERIFY(!manager_->unavailableReason());
        // Every test starts with a window of another program in front.
        foreign_ = std::make_unique<ForeignX11Window>();
        QTRY_VERIFY(foreign_->shown());
        QVERIFY(foreign_->bringToFront([this] { return manager_->activeWindow(); }));
        closes_ = 0;
        content_ = new Content(QSize(360, 200));
        panel_ = new HubPanel(content_, manager_.get());
        // As the owner does: the panel is dropped once it has closed.
        panel_->onClose = [this] {
            ++closes_;
            panel_->deleteLater();
        };
    }

    void cleanup() {
        // A failed check must not leave the button down for the tests after it.
        if (manager_ && manager_->leftButtonHeld())
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        delete panel_.data();
        OwnWindows::usePlacement(nullptr);
        foreign_.reset();
        manager_.reset();
    }

    void placedUnderTheTray() {
        const QRect area = available();
        // The session's tray is a bar along the top: the work area starts under it.
        QVERIFY2(area.y() > 0, "the window manager announces a work area under its tray");
        // Without an icon position, from a click on the bar near its right end: under the
        // bar, 8 inside the right side.
        const QPoint pointer(area.x() + area.width() - 5, area.y() / 2);
        QVERIFY(panel_->showFromTray(std::nullopt, pointer));
        QTRY_VERIFY(panel_->isActiveWindow());
        QCOMPARE(panel_->size(), QSize(360, 200));
        QTRY_COMPARE(panel_->geometry().topLeft(),
                     QPoint(area.x() + area.width() - 8 - 360, area.y() + 6));
        QTRY_VERIFY(area.contains(panel_->frameGeometry()));
        QCOMPARE(panel_->previousWindow(), foreign_->id());
        QVERIFY(QTest::qWaitForWindowExposed(panel_));
        QCoreApplication::processEvents();
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            artifact(QStringLiteral("hub-panel-under-pointer.png"))));
    }

    void placedAboveThePointerNearTheBottom() {
        const QRect area = available();
        // A tray along the bottom edge: the panel's bottom edge 6 above the pointer, and
        // near the left edge it keeps 8 from it.
        const QPoint pointer(area.x() + 3, area.y() + area.height() - 3);
        QVERIFY(panel_->showFromTray(std::nullopt, pointer));
        QTRY_COMPARE(panel_->geometry(), QRect(area.x() + 8, pointer.y() - 6 - 200, 360, 200));

        // Growing keeps the bottom edge where it is.
        content_->setHint(QSize(360, 320));
        QTRY_COMPARE(panel_->geometry(), QRect(area.x() + 8, pointer.y() - 6 - 320, 360, 320));
    }

    void centredAndStaysCentred() {
        QVERIFY(pointerTo(available().center()));
        QVERIFY(panel_->showCentered());
        const QRect area = available();
        const int top = qRound(area.y() + 0.2 * area.height());
        QTRY_COMPARE(panel_->geometry(), QRect(area.x() + area.width() / 2 - 180, top, 360, 200));

        // Wider and taller: still centred, the top edge held.
        content_->setHint(QSize(400, 260));
        QTRY_COMPARE(panel_->geometry(), QRect(area.x() + area.width() / 2 - 200, top, 400, 260));
    }

    void growsDownwardsOncePerTurn() {
        const QRect area = available();
        QVERIFY(panel_->showFromTray(std::nullopt, QPoint(area.x() + 500, area.y() + 5)));
        QTRY_COMPARE(panel_->geometry().top(), area.y() + 11);
        const QRect before = panel_->geometry();
        ResizeCounter counter;
        panel_->installEventFilter(&counter);

        // Three changes in one turn of the event loop: one resize, to the last size.
        content_->setHint(QSize(360, 240));
        content_->setHint(QSize(360, 300));
        content_->setHint(QSize(360, 420));
        QTRY_COMPARE(panel_->height(), 420);
        QCOMPARE(counter.count, 1);
        QCOMPARE(panel_->geometry().topLeft(), before.topLeft());

        // Shrinking keeps the top edge too.
        content_->setHint(QSize(360, 150));
        QTRY_COMPARE(panel_->geometry(), QRect(before.topLeft(), QSize(360, 150)));
        QCOMPARE(counter.count, 2);
        panel_->removeEventFilter(&counter);
    }

    // Content taller than the work area (a large scale on a small screen): the content is
    // told its room before the panel takes its size, and the panel stays inside the area,
    // also when the content grows later.
    void neverLeavesTheWorkArea() {
        const QRect area = available();
        std::optional<int> room;
        panel_->onRoom = [&](int height) { room = height; };
        content_->setHint(QSize(360, area.height() + 400));
        QVERIFY(panel_->showFromTray(std::nullopt, QPoint(area.x() + 500, area.y() + 5)));
        QVERIFY(room);
        QCOMPARE(*room, area.height() - 11 - 8);
        QTRY_VERIFY(panel_->isVisible());
        QCOMPARE(panel_->height(), *room);
        QTRY_VERIFY(area.contains(panel_->geometry()));
        content_->setHint(QSize(360, *room - 50));
        QTRY_COMPARE(panel_->height(), *room - 50);
        content_->setHint(QSize(360, area.height() + 600));
        QTRY_COMPARE(panel_->height(), *room);
        QVERIFY(area.contains(panel_->geometry()));
    }

    void escape() {
        int cancels = 0;
        bool consume = true;
        panel_->onCancel = [&] {
            ++cancels;
            return consume;
        };
        QVERIFY(
            panel_->showFromTray(std::nullopt, QPoint(available().x() + 500, available().y() + 5)));
        QTRY_VERIFY(panel_->isActiveWindow());
        QTRY_COMPARE(manager_->activeWindow(), quint32(panel_->winId()));
        content_->field->setFocus();

        // The content uses the first Escape (a palette with text): the panel stays.
        QTest::keyClick(content_->field, Qt::Key_Escape);
        QCOMPARE(cancels, 1);
        QVERIFY(panel_->isVisible());
        QCOMPARE(closes_, 0);

        // The next one closes it, and the window that was in front gets the focus back.
        consume = false;
        QPointer<HubPanel> panel = panel_;
        QTest::keyClick(content_->field, Qt::Key_Escape);
        QCOMPARE(cancels, 2);
        QCOMPARE(closes_, 1);
        QTRY_VERIFY(!panel); // dropped by its owner
        QCOMPARE(manager_->activated, QList<quint32>{foreign_->id()});
        QTRY_COMPARE(manager_->activeWindow(), foreign_->id());
    }

    void closesWhenAnotherWindowTakesTheFocus() {
        QVERIFY(
            panel_->showFromTray(std::nullopt, QPoint(available().x() + 500, available().y() + 5)));
        QTRY_VERIFY(panel_->isActiveWindow());

        // Another program's window comes to the front: the panel closes and leaves the
        // focus where the user put it, not on the window in front before.
        ForeignX11Window other(QRect(900, 500, 200, 150));
        QTRY_VERIFY(other.shown());
        QVERIFY(other.bringToFront([this] { return manager_->activeWindow(); }));
        QTRY_COMPARE(closes_, 1);
        QTRY_COMPARE(manager_->activeWindow(), other.id());
        QVERIFY(manager_->activated.isEmpty());
        QTest::qWait(100);
        QCOMPARE(manager_->activeWindow(), other.id());

        // A close asked for again does nothing.
        QCOMPARE(closes_, 1);
    }

    // Where the window manager names no active window, the focus taken to no window just
    // as the panel opens is the window manager settling, and the panel takes it back; once
    // the panel has settled, the focus lost closes it as ever.
    void theFocusLostToNoWindowAsItOpensIsTakenBack() {
        manager_->namesNoActiveWindow = true;
        // As on sway, which is asked for its own focus too.
        const auto compositor = std::make_shared<test::FakeWindowPlacement>();
        OwnWindows::usePlacement(compositor);
        QElapsedTimer shown;
        shown.start();
        QVERIFY(
            panel_->showFromTray(std::nullopt, QPoint(available().x() + 500, available().y() + 5)));
        QTRY_VERIFY(panel_->isActiveWindow());
        if (shown.elapsed() > StatusPanel::settleMs / 2)
            QSKIP("the panel took too long to take the focus for its first second to be tried");
        const auto window = quint32(panel_->winId());
        focusToNoWindow();
        // Only the panel asking for it brings the focus back to its window.
        QTRY_VERIFY(closes_ > 0 || xFocus() == window);
        QCOMPARE(closes_, 0);
        QTRY_VERIFY(panel_->isActiveWindow());
        QCOMPARE(compositor->focused, QList<quint32>{window});

        QTest::qWait(int(std::max<qint64>(0, StatusPanel::settleMs + 100 - shown.elapsed())));
        focusToNoWindow();
        QTRY_COMPARE(closes_, 1);
        QCOMPARE(compositor->focused.size(), 1);
    }

    void aDragKeepsItOpen() {
        QList<bool> targeted;
        QList<QList<QUrl>> droppedFiles;
        panel_->onTargeted = [&](bool on) { targeted << on; };
        panel_->onDrop = [&](const QList<QUrl>& files, const QStringList&) {
            droppedFiles << files;
            return true;
        };
        QVERIFY(
            panel_->showFromTray(std::nullopt, QPoint(available().x() + 500, available().y() + 5)));
        QTRY_VERIFY(panel_->isActiveWindow());
        QWindow* window = panel_->windowHandle();

        // Something the intake cannot read is not taken.
        QMimeData odd;
        odd.setData(QStringLiteral("application/x-odd"), "?");
        QDragEnterEvent oddEnter(QPoint(20, 20), Qt::CopyAction, &odd, Qt::LeftButton,
                                 Qt::NoModifier);
        QCoreApplication::sendEvent(window, &oddEnter);
        QVERIFY(!oddEnter.isAccepted());
        QVERIFY(!panel_->dragOver());

        // A file over the text field is offered to the panel, not to the field.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png"))});
        const QPoint overField = content_->field->mapTo(panel_, QPoint(5, 5));
        QDragEnterEvent enter(overField, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QVERIFY(panel_->dragOver());
        QCOMPARE(targeted, QList<bool>{true});

        // Close requests while the drag hovers leave the panel open.
        panel_->requestClose();
        QVERIFY(panel_->isVisible());
        QCOMPARE(closes_, 0);

        QDropEvent drop(QPointF(overField), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(droppedFiles,
                 QList<QList<QUrl>>{{QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png"))}});
        QCOMPARE(targeted, (QList<bool>{true, false}));
        QVERIFY(!panel_->dragOver());
        QVERIFY(content_->field->text().isEmpty());

        // A drag that only passes through: entering and leaving.
        QDragEnterEvent again(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(window, &again);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        QCOMPARE(targeted, (QList<bool>{true, false, true, false}));
        QVERIFY(panel_->isVisible());

        // Once the drag is gone, the next request closes it.
        panel_->requestClose();
        QCOMPARE(closes_, 1);
    }

    void aCloseWaitsForTheButton() {
        QVERIFY(
            panel_->showFromTray(std::nullopt, QPoint(available().x() + 500, available().y() + 5)));
        QTRY_VERIFY(panel_->isActiveWindow());

        // The user presses on another window and holds the button: the panel loses the
        // focus, but closes only once the button comes up.
        QVERIFY(pointerTo(foreign_->centre()));
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QTRY_VERIFY(panel_ && panel_->closeDeferred());
        QTRY_COMPARE(manager_->activeWindow(), foreign_->id());
        QVERIFY(panel_->isVisible());
        QTest::qWait(3 * HubPanel::kDeferPollMs);
        QCOMPARE(closes_, 0);
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QTRY_COMPARE(closes_, 1);
    }

    void aDragCancelsAWaitingClose() {
        QVERIFY(
            panel_->showFromTray(std::nullopt, QPoint(available().x() + 500, available().y() + 5)));
        QTRY_VERIFY(panel_->isActiveWindow());
        QVERIFY(pointerTo(foreign_->centre()));
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QTRY_VERIFY(panel_ && panel_->closeDeferred());

        // The drag that started elsewhere reaches the panel.
        QMimeData text;
        text.setText(QStringLiteral("a note"));
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(panel_->windowHandle(), &enter);
        QVERIFY(!panel_->closeDeferred());
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QTest::qWait(3 * HubPanel::kDeferPollMs);
        QVERIFY(panel_->isVisible());
        QCOMPARE(closes_, 0);
    }

    // A file dragged out of another program's window: the press takes the focus from the
    // panel, so the click that should close it afterwards would find nothing to take. Once
    // the drag is over (dropped on the panel, or gone elsewhere) the panel has the focus
    // again, and the next click into another window closes it.
    void aDragFromAnotherProgramThenAClickElsewhere_data() {
        QTest::addColumn<bool>("drop");
        QTest::newRow("dropped on the panel") << true;
        QTest::newRow("passing over it") << false;
    }
    void aDragFromAnotherProgramThenAClickElsewhere() {
        QFETCH(bool, drop);
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png"));
        X11DragSource source(
            {{"text/uri-list", file.toEncoded() + "\r\n"}, {"text/plain", "/tmp/shot.png"}});
        QTRY_VERIFY(source.shown());
        QList<QList<QUrl>> dropped;
        panel_->onDrop = [&](const QList<QUrl>& files, const QStringList&) {
            dropped << files;
            return true;
        };
        QVERIFY(panel_->showFromTray(std::nullopt, QPoint(available().x() + 500, available().y())));
        QTRY_VERIFY(panel_->isActiveWindow());

        QVERIFY(pointerTo(source.centre()));
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QTRY_VERIFY(panel_ && panel_->closeDeferred());
        QVERIFY(pointerTo(panel_->geometry().center()));
        QTRY_VERIFY(panel_->dragOver());
        QTRY_VERIFY(source.accepted());
        QVERIFY(!panel_->closeDeferred());
        if (!drop) {
            QVERIFY(pointerTo(foreign_->centre()));
            QTRY_VERIFY(!panel_->dragOver());
            QVERIFY(panel_->refocusWaiting()); // not while the button is still down
            QVERIFY(!panel_->isActiveWindow());
        }
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        if (drop) {
            QTRY_VERIFY(source.finished());
            QCOMPARE(dropped, QList<QList<QUrl>>{{file}});
        }
        QVERIFY(panel_->isVisible());
        QCOMPARE(closes_, 0);
        QTRY_VERIFY(panel_->isActiveWindow());

        QVERIFY(pointerTo(foreign_->centre()));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE(closes_, 1);
        if (!drop) QVERIFY(dropped.isEmpty());
    }

    void aWindowManagerCloseIsARequest() {
        QVERIFY(
            panel_->showFromTray(std::nullopt, QPoint(available().x() + 500, available().y() + 5)));
        QTRY_VERIFY(panel_->isActiveWindow());
        QVERIFY(!panel_->close()); // refused as a close event, then closed as a request
        QCOMPARE(closes_, 1);
        QVERIFY(!panel_->isVisible());
    }

    void readDrop_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text"); // empty: none
        QTest::addColumn<QList<QUrl>>("files");
        QTest::addColumn<QStringList>("texts");
        const QUrl a = QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"));
        const QUrl b = QUrl::fromLocalFile(QStringLiteral("/tmp/b c.pdf"));
        const QUrl web(QStringLiteral("https://example.org/x?y=1"));
        QTest::newRow("files") << QList<QUrl>{a, b} << QString() << QList<QUrl>{a, b}
                               << QStringList();
        QTest::newRow("files win over text")
            << QList<QUrl>{a} << QStringLiteral("/tmp/a.png") << QList<QUrl>{a} << QStringList();
        QTest::newRow("text") << QList<QUrl>() << QStringLiteral("hello") << QList<QUrl>()
                              << QStringList{"hello"};
        QTest::newRow("a web link with its text") << QList<QUrl>{web} << QStringLiteral("Example")
                                                  << QList<QUrl>() << QStringList{"Example"};
        QTest::newRow("a web link alone") << QList<QUrl>{web} << QString() << QList<QUrl>()
                                          << QStringList{"https://example.org/x?y=1"};
        QTest::newRow("a file among links")
            << QList<QUrl>{a, web} << QString() << QList<QUrl>()
            << QStringList{a.toString(QUrl::FullyEncoded), "https://example.org/x?y=1"};
        QTest::newRow("nothing") << QList<QUrl>() << QString() << QList<QUrl>() << QStringList();
    }

    void readDrop() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(QList<QUrl>, files);
        QFETCH(QStringList, texts);
        QMimeData data;
        if (!urls.isEmpty()) data.setUrls(urls);
        if (!text.isEmpty()) data.setText(text);
        const auto [gotFiles, gotTexts] = HubPanel::readDrop(&data);
        QCOMPARE(gotFiles, files);
        QCOMPARE(gotTexts, texts);
    }

private:
    std::unique_ptr<RecordingWindowManager> manager_;
    std::unique_ptr<ForeignX11Window> foreign_;
    QPointer<HubPanel> panel_;
    Content* content_ = nullptr;
    int closes_ = 0;
};

QTEST_MAIN(TestHubPanel)
#include "TestHubPanel.moc"
