// The real program on desktops that look unlike the test session's, each an X display of
// its own with the session's window manager: a tray on a light panel and one on a black
// panel, where the icon must stand out from the panel; and, on the black one, the program at
// twice the scale on a 1080p screen, where the hub opened from the tray must stay inside
// the work area, its column scrolling instead. Screenshots of each go to the artefacts
// folder.

#include "app/shell/SettingsHost.h"
#include "support/AccessibleTree.h"
#include "support/AppProcess.h"
#include "support/Contrast.h"
#include "support/FakeService.h"

#include "../../core/hub/HubTestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace razu;
using namespace razu::test;

namespace {

QString artifact(const QString& name) {
    const QString dir =
        qEnvironmentVariable("RAZU_TEST_ARTIFACTS",
                             QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// A screen of 1920 x 1080 of its own, with a tray along its top edge in the panel colour
// asked for: jwm's own, or openbox with trayer as its tray. Everything it starts is stopped
// with it.
class Desktop {
public:
    enum class Manager { jwm, openbox };

    explicit Desktop(const QColor& panel, Manager manager = Manager::jwm)
        : panel_(panel)
        , kind_(manager) {
        // A window manager that gives up at once (seen on a loaded machine, beside other X
        // servers coming and going) gets a fresh display, up to three times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            start();
            if (cameUp()) return;
            diagnosis_ = diagnosis();
            stop();
        }
    }

    ~Desktop() { stop(); }

    QString display() const { return display_; }
    QColor panel() const { return panel_; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        return env;
    }

    // A desktop tool's output, run on this display.
    QString run(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        if (!process.waitForFinished(5000)) return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // What the window manager, its tray and the X server said, for a desktop that did not
    // come up (after the last of its attempts, that one's).
    QByteArray diagnosis() {
        QByteArray out = diagnosis_;
        for (QProcess* process : {&manager_, &tray_, &server_})
            out += process->program().toUtf8() + ": state " +
                   QByteArray::number(int(process->state())) + ", exit " +
                   QByteArray::number(process->exitCode()) + ", " +
                   process->readAllStandardError().right(300) + "\n";
        return out;
    }

    bool managed() const {
        return run(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QStringLiteral("window id"));
    }

    // The windows of the program whose title (how "--name") or class ("--classname")
    // matches, on screen.
    QStringList windows(const QString& how, const QString& pattern) const {
        const QString out =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), how, pattern});
        return out.isEmpty() ? QStringList{} : out.split(QLatin1Char('\n'));
    }

    // A window's own area on the screen, without a frame.
    QRect area(const QString& window) const { return AppProcess::clientArea(window, display_); }

    // The program's icon in the tray, once embedded.
    QRect trayIcon() const {
        for (const QString& window :
             windows(QStringLiteral("--classname"), QStringLiteral("brisquel-razu"))) {
            const QRect r = area(window);
            if (r.width() > 0 && r.width() <= 64 && r.height() <= 64 && r.top() < 24) return r;
        }
        return {};
    }

    // The work area the window manager announces: the screen less the tray.
    QRect workArea() const {
        const QString out = run(QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        const QStringList numbers =
            out.mid(out.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(','));
        if (numbers.size() < 4) return {};
        return {numbers[0].trimmed().toInt(), numbers[1].trimmed().toInt(),
                numbers[2].trimmed().toInt(), numbers[3].trimmed().toInt()};
    }

    // What the screen shows.
    QImage grab() const {
        xcb_connection_t* c = xcb_connect(display_.toLocal8Bit().constData(), nullptr);
        QImage image;
        if (!xcb_connection_has_error(c)) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                              screen->width_in_pixels, screen->height_in_pixels, ~0u),
                nullptr);
            if (reply && reply->depth == 24) {
                // 32 bits a pixel, blue first: what QImage's RGB32 holds on this machine.
                image = QImage(xcb_get_image_data(reply), screen->width_in_pixels,
                               screen->height_in_pixels, QImage::Format_RGB32)
                            .copy();
            }
            std::free(reply);
        }
        xcb_disconnect(c);
        return image;
    }

    void click(const QPoint& point) const {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
        run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    }

private:
    void start() {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(5000)) return;
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            server_.waitForReadyRead(100);
            number += server_.readAllStandardOutput();
        }
        if (!number.contains('\n')) return;
        display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        if (kind_ == Manager::openbox) {
            startOpenbox();
            return;
        }

        QFile config(dir_.filePath(QStringLiteral("jwmrc")));
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write(QStringLiteral("<JWM><Tray x=\"0\" y=\"0\" height=\"24\"><Spacer/><Dock/>"
                                    "</Tray><TrayStyle><Background>%1</Background>"
                                    "<Foreground>%2</Foreground></TrayStyle>"
                                    "<FocusModel>click</FocusModel></JWM>\n")
                         .arg(panel_.name(), luminance(panel_) > 0.4 ? "#000000" : "#ffffff")
                         .toUtf8());
        config.close();
        manager_.setProcessEnvironment(environment());
        manager_.start(QStringLiteral("jwm"), {QStringLiteral("-f"), config.fileName()});
        manager_.waitForStarted(5000);
    }

    // Whether the window manager took the screen (generous: a loaded machine starts one
    // slowly); one that ended meanwhile never will.
    bool cameUp() {
        if (display_.isEmpty()) return false;
        return QTest::qWaitFor(
                   [this] { return managed() || manager_.state() == QProcess::NotRunning; },
                   20000) &&
               managed();
    }

    // Each asked to end first, so that the X server removes its socket and lock: the next
    // desktop may be given the same display number.
    void stop() {
        for (QProcess* process : {&tray_, &manager_, &server_})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) {
                    process->kill();
                    process->waitForFinished(3000);
                }
            }
        display_.clear();
    }

    // openbox, once it manages the screen, and trayer on its top edge: a tray of its own that
    // reserves its strip of the screen, as a panel does.
    void startOpenbox() {
        manager_.setProcessEnvironment(environment());
        manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!manager_.waitForStarted(5000)) return;
        // Generous: a loaded machine starts a window manager slowly.
        if (!QTest::qWaitFor([this] { return managed(); }, 20000)) return;
        tray_.setProcessEnvironment(environment());
        tray_.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24"),
                     QStringLiteral("--widthtype"), QStringLiteral("request"),
                     QStringLiteral("--SetDockType"), QStringLiteral("true"),
                     QStringLiteral("--SetPartialStrut"), QStringLiteral("true"),
                     QStringLiteral("--transparent"), QStringLiteral("true"),
                     QStringLiteral("--alpha"), QStringLiteral("0"), QStringLiteral("--tint"),
                     QStringLiteral("0x") + panel_.name().mid(1)});
        tray_.waitForStarted(5000);
        // Up once the work area leaves the tray's strip free (the test checks the work area).
        (void)QTest::qWaitFor([this] { return workArea().top() >= 24; }, 20000);
    }

    QColor panel_;
    Manager kind_;
    QByteArray diagnosis_; // what the last failed attempt reported
    QTemporaryDir dir_;
    QProcess server_;
    QProcess manager_;
    QProcess tray_;
    QString display_;
};

// A day with many entries and the days before it, so that the hub is as tall as it gets.
void scriptDay(FakeService& service) {
    const QString date = QDate::currentDate().toString(Qt::ISODate);
    const QString board = "diary-" + date;
    service.reply("GET", "/api/v1/whoami", FakeReply::json(200, QJsonObject{}));
    QJsonObject status = hub::diaryJSON(true, "working", 12);
    status.insert("date", date);
    status.insert("board", board);
    status.insert("url", "/w/acme/boards/" + board);
    service.reply("GET", "/api/v1/diary/status", FakeReply::json(200, status));
    static const char* const kinds[] = {"note", "media", "todo", "voice", "file", "meeting"};
    QJsonArray entries;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 12; ++i)
        entries.append(hub::entryJSON(QString::number(i + 1), kinds[i % 6],
                                      now.addSecs(-600 * (12 - i)).toString(Qt::ISODate),
                                      QStringLiteral("entry %1").arg(i + 1)));
    QJsonObject today = hub::todayJSON(entries, board);
    today.insert("date", date);
    service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, today));
    const QDate day = QDate::currentDate();
    service.reply("GET", "/api/v1/diary/days",
                  FakeReply::json(200, hub::daysJSON({day.addDays(-1).toString(Qt::ISODate),
                                                      day.addDays(-2).toString(Qt::ISODate)})));
    service.reply("GET", "/api/v1/tray", FakeReply::json(200, hub::trayJSON(1)));
}

// The real program on the desktop, against the service with a scripted day, with the extra
// environment: empty once its icon sits in the tray and it has asked the service for the
// tray, else what did not come up.
QByteArray startOn(Desktop& desktop, AppProcess& app, FakeService& service,
                   QProcessEnvironment extra) {
    if (desktop.display().isEmpty() || !desktop.managed())
        return "the desktop did not come up: " + desktop.diagnosis();
    scriptDay(service);
    extra.insert(QStringLiteral("DISPLAY"), desktop.display());
    if (!app.start(service.origin(), QStringLiteral("tok-e2e"), extra)) return "no program";
    if (!QTest::qWaitFor([&] { return desktop.trayIcon().isValid(); }, 10000))
        return "no icon in the tray";
    if (!QTest::qWaitFor([&] { return !service.requests("GET", "/api/v1/tray").isEmpty(); }, 10000))
        return "no tray request";
    return {};
}

// Where the first showing object of the program's window titled `window`, with the role
// and a name containing `part`, lies on the screen; nothing when there is none.
std::optional<QRect> shownExtents(qint64 pid, const QString& window, const QString& part,
                                  const char* role) {
    const auto tree = accessibleTree(pid);
    if (!tree) return std::nullopt;
    for (const AccessibleNode& top : tree->children) {
        if (top.name != window) continue;
        const auto found = top.find([&](const AccessibleNode& node) {
            return node.showing && !node.extents.isEmpty() && node.role == QLatin1String(role) &&
                   node.name.contains(part);
        });
        if (!found.isEmpty()) return found.first()->extents;
    }
    return std::nullopt;
}

} // namespace

class TestOtherDesktops : public QObject {
    Q_OBJECT
private slots:
    // openbox composites nothing, so see-through corners would come out black: the card (a
    // problem's: a clipboard snap with nothing to snap, and no notification service here)
    // is cut to its rounded shape instead, and its corners show the desktop beneath.
    void theCardHasNoBlackCornersWithoutACompositor() {
        Desktop desktop(QColor(0x3c, 0x3c, 0x3c), Desktop::Manager::openbox);
        FakeService service;
        AppProcess app;
        const QByteArray failed = startOn(desktop, app, service, {});
        QVERIFY2(failed.isEmpty(), failed.constData());
        const QColor root(0xd8, 0xd8, 0xd8);
        desktop.run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), root.name()});

        const std::unique_ptr<QProcess> snap =
            app.startAgain({QStringLiteral("--snap"), QStringLiteral("clipboard")});
        QVERIFY(snap->waitForFinished(30000));
        const QString title = QStringLiteral("^Brisquel — problem$");
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.windows(QStringLiteral("--name"), title).isEmpty(),
                                 15000);
        const QString window = desktop.windows(QStringLiteral("--name"), title).first();
        // It slides in: read once it stands still.
        QRect card;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QRect before = desktop.area(window);
                QTest::qWait(300);
                card = desktop.area(window);
                return card.width() > 40 && card == before;
            }(),
            10000);
        const QImage screen = desktop.grab();
        QVERIFY(!screen.isNull());
        QVERIFY(screen.save(artifact(QStringLiteral("card-openbox.png"))));
        // The pixels a radius of 12 leaves out at each corner, nearest the corner; the card
        // itself is near black, so what is outside its shape must be the desktop's grey.
        const QPoint corners[] = {card.topLeft(), card.topRight(), card.bottomLeft(),
                                  card.bottomRight()};
        for (const QPoint& corner : corners) {
            const int dx = corner.x() == card.left() ? 1 : -1;
            const int dy = corner.y() == card.top() ? 1 : -1;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; i + j < 3; ++j) {
                    const QPoint at = corner + QPoint(i * dx, j * dy);
                    const QColor seen = screen.pixelColor(at);
                    QVERIFY2(std::abs(seen.red() - root.red()) < 24 &&
                                 std::abs(seen.green() - root.green()) < 24,
                             qPrintable(QStringLiteral("%1 at %2,%3 of the card at %4,%5")
                                            .arg(seen.name())
                                            .arg(at.x())
                                            .arg(at.y())
                                            .arg(card.x())
                                            .arg(card.y())));
                }
        }
    }

    void theTrayIconStandsOutFromLightAndDarkPanels_data() {
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<QString>("name");
        QTest::newRow("light") << QColor(0xf2, 0xf2, 0xf2) << "light";
        QTest::newRow("black") << QColor(Qt::black) << "black";
    }

    void theTrayIconStandsOutFromLightAndDarkPanels() {
        QFETCH(QColor, panel);
        QFETCH(QString, name);
        Desktop desktop(panel);
        FakeService service;
        AppProcess app;
        QProcessEnvironment extra;
        // The black desktop also runs the program at twice the scale.
        const bool doubled = name == QLatin1String("black");
        if (doubled) extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        const QByteArray failed = startOn(desktop, app, service, extra);
        QVERIFY2(failed.isEmpty(), failed.constData());

        // The icon's cell in the tray: much of what it shows stands out from the panel.
        const QRect icon = desktop.trayIcon();
        const auto standing = [&] {
            const QImage cell = desktop.grab().copy(icon);
            int count = 0;
            for (int y = 0; y < cell.height(); ++y)
                for (int x = 0; x < cell.width(); ++x)
                    if (contrast(cell.pixelColor(x, y), panel) >= 3) ++count;
            return count;
        };
        // A 16 x 16 sparkle and its dots cover some 60 pixels of a 24 x 24 cell.
        QTRY_VERIFY2_WITH_TIMEOUT(standing() >= 30, qPrintable(QString::number(standing())), 5000);
        QVERIFY(desktop.grab().save(artifact(QStringLiteral("tray-on-%1-panel.png").arg(name))));
        QVERIFY(desktop.grab()
                    .copy(QRect(icon.center() - QPoint(48, 12), QSize(96, 24)))
                    .scaled(384, 96)
                    .save(artifact(QStringLiteral("tray-on-%1-panel-close.png").arg(name))));

        // The hub from the tray: inside the work area, whatever the scale.
        desktop.click(icon.center());
        QTRY_VERIFY_WITH_TIMEOUT(
            !desktop.windows(QStringLiteral("--name"), QStringLiteral("Brisquel hub")).isEmpty(),
            5000);
        const QString hub =
            desktop.windows(QStringLiteral("--name"), QStringLiteral("Brisquel hub")).first();
        const QRect work = desktop.workArea();
        QVERIFY(work.isValid() && work.top() >= 24);
        // The panel has taken its final size once two readings agree.
        QRect shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QRect now = desktop.area(hub);
                const bool settled = now == shown && now.height() > 100;
                shown = now;
                return settled;
            }(),
            5000);
        QVERIFY2(work.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6+%7")
                                                      .arg(shown.x())
                                                      .arg(shown.y())
                                                      .arg(shown.width())
                                                      .arg(shown.height())
                                                      .arg(work.width())
                                                      .arg(work.height())
                                                      .arg(work.y())));
        if (doubled) QCOMPARE(shown.width(), 720);
        QVERIFY(desktop.grab().save(artifact(
            QStringLiteral("hub-on-%1-panel%2.png").arg(name, doubled ? "-scale-2" : ""))));
        if (!doubled) return;

        // The command list walked down to its end by keys, as the hub shows it then. The
        // keys go to the hub once it has the focus; the caret's blinking is left out of the
        // comparisons (the list lies under the palette).
        QTRY_COMPARE_WITH_TIMEOUT(
            desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}), hub, 5000);
        const QRect list = shown.adjusted(0, shown.height() / 4, 0, 0);
        const QImage before = desktop.grab().copy(list);
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("/")});
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                     QStringLiteral("--repeat"), QStringLiteral("16"), QStringLiteral("Down")});
        QImage last = before;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage now = desktop.grab().copy(list);
                const bool settled = now != before && now == last;
                last = now;
                return settled;
            }(),
            5000);
        QVERIFY(desktop.grab().copy(shown).save(
            artifact(QStringLiteral("hub-commands-by-keys-scale-2.png"))));
    }

    // The program as a user of each desktop and theme meets it: jwm with its own tray, and
    // openbox with trayer; the default style, and the GTK theme light and dark. The hub shows
    // that its column scrolls while its last sections lie below, and the wheel brings them
    // up; all six settings tabs read whole in the tab bar, Ctrl+PgDown walks them, and on
    // every tab but Rewind (which scrolls) every text lies inside the window; Ctrl+Q in the
    // hub quits. Screenshots of each go to the artefacts folder.
    void theHubAndTheSettingsOnEachDesktopAndTheme_data() {
        QTest::addColumn<int>("manager");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("gtkTheme");
        for (const auto& [manager, name] : {std::pair{Desktop::Manager::jwm, "jwm"},
                                            std::pair{Desktop::Manager::openbox, "openbox"}}) {
            QTest::addRow("%s-default", name) << int(manager) << QString() << QString();
            QTest::addRow("%s-gtk3-light", name) << int(manager) << "gtk3"
                                                 << "Adwaita";
            QTest::addRow("%s-gtk3-dark", name) << int(manager) << "gtk3"
                                                << "Adwaita-dark";
        }
    }

    void theHubAndTheSettingsOnEachDesktopAndTheme() {
        QFETCH(int, manager);
        QFETCH(QString, theme);
        QFETCH(QString, gtkTheme);
        const QString look = QString::fromLatin1(QTest::currentDataTag());
        Desktop desktop(QColor(0x3c, 0x3c, 0x3c), Desktop::Manager(manager));
        FakeService service;
        AppProcess app;
        QProcessEnvironment extra;
        if (!theme.isEmpty()) extra.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), theme);
        if (!gtkTheme.isEmpty()) extra.insert(QStringLiteral("GTK_THEME"), gtkTheme);
        const QByteArray failed = startOn(desktop, app, service, extra);
        QVERIFY2(failed.isEmpty(), failed.constData());
        const qint64 pid = app.process().processId();

        // The hub: its last sections lie below the column's end, and a scroll bar says so.
        const QString hubTitle = QStringLiteral("Brisquel hub");
        desktop.click(desktop.trayIcon().center());
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.windows(QStringLiteral("--name"), hubTitle).isEmpty(),
                                 5000);
        const QString hub = desktop.windows(QStringLiteral("--name"), hubTitle).first();
        std::optional<QRect> bar;
        QTRY_VERIFY_WITH_TIMEOUT((bar = shownExtents(pid, hubTitle, {}, "scroll bar")), 5000);
        const QRect hubArea = desktop.area(hub);
        QVERIFY(hubArea.contains(*bar));
        const auto below = [&](const char* title) {
            const auto at = shownExtents(pid, hubTitle, QString::fromLatin1(title), "label");
            return at && at->top() >= bar->bottom();
        };
        QVERIFY2(below("DAYS") && below("RECENT"), "the last sections lie below the column");
        QVERIFY(desktop.grab().save(artifact(QStringLiteral("hub-%1.png").arg(look))));
        // The wheel over the column brings them up.
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(bar->center().x() - 60),
                     QString::number(bar->center().y()), QStringLiteral("click"),
                     QStringLiteral("--repeat"), QStringLiteral("30"), QStringLiteral("--delay"),
                     QStringLiteral("20"), QStringLiteral("5")});
        QTRY_VERIFY_WITH_TIMEOUT(!below("RECENT"), 5000);
        QVERIFY(desktop.grab().save(artifact(QStringLiteral("hub-%1-scrolled.png").arg(look))));
        // "/" typed reads once, after the prompt, over the command list.
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("/")});
        QTRY_VERIFY_WITH_TIMEOUT(
            shownExtents(pid, hubTitle, QStringLiteral("summarize"), "label").has_value(), 5000);
        const auto tree = accessibleTree(pid);
        QVERIFY(tree);
        const auto shown = [&](const char* role, const QString& text) {
            return !tree->find([&](const AccessibleNode& node) {
                            return node.showing && node.role == QLatin1String(role) &&
                                   (node.name == text || node.text == text);
                        })
                        .isEmpty();
        };
        QVERIFY(shown("text", QStringLiteral("/")));
        QVERIFY(shown("label", QStringLiteral("\u203a")));
        QVERIFY(!shown("label", QStringLiteral("/")));
        QVERIFY(desktop.grab().save(artifact(QStringLiteral("hub-%1-commands.png").arg(look))));
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(desktop.windows(QStringLiteral("--name"), hubTitle).isEmpty(),
                                 5000);

        // The settings from the tray menu; Ctrl+PgDown walks the six tabs.
        QTest::qWait(300);
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(desktop.trayIcon().center().x()),
                     QString::number(desktop.trayIcon().center().y()), QStringLiteral("click"),
                     QStringLiteral("3")});
        QTest::qWait(800);
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
                     QStringLiteral("ctrl+comma")});
        const QString title = SettingsHost::title;
        QTRY_VERIFY_WITH_TIMEOUT(
            !desktop.windows(QStringLiteral("--name"), QStringLiteral("Settings$")).isEmpty(),
            5000);
        const QString window =
            desktop.windows(QStringLiteral("--name"), QStringLiteral("Settings$")).first();
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        const QStringList tabs{"General", "Capture", "Rewind", "Toast", "Voice", "Account"};
        for (const QString& tab : tabs) {
            const QRect area = desktop.area(window);
            QVERIFY(area.width() >= 520 && area.height() >= 420);
            // The tab in front, and all six titles whole inside the window.
            QTRY_VERIFY_WITH_TIMEOUT(shownExtents(pid, title, tab, "page tab").has_value(), 5000);
            const auto tree = accessibleTree(pid);
            QVERIFY(tree);
            QStringList titles;
            for (const AccessibleNode& top : tree->children) {
                if (top.name != title) continue;
                for (const AccessibleNode* node : top.find([](const AccessibleNode& n) {
                         return n.role == QLatin1String("page tab") && n.showing;
                     })) {
                    titles << node->name;
                    QVERIFY2(area.contains(node->extents), qPrintable(node->name));
                }
                // No scroll arrows: nothing of the tab bar is out of sight.
                QVERIFY(top.find([](const AccessibleNode& n) {
                               return n.showing && n.name.startsWith(QLatin1String("Scroll"));
                           })
                            .isEmpty());
                if (tab == QLatin1String("Rewind")) continue;
                // Nothing of the page runs out of the window: it needs no scrolling.
                for (const AccessibleNode* node : top.find([](const AccessibleNode& n) {
                         return n.showing && !n.extents.isEmpty() &&
                                n.role == QLatin1String("label");
                     }))
                    QVERIFY2(area.contains(node->extents), qPrintable(tab + ": " + node->name));
            }
            QCOMPARE(titles, tabs);
            QVERIFY(
                desktop.grab()
                    .copy(area.adjusted(-40, -40, 40, 40))
                    .save(artifact(QStringLiteral("settings-%1-%2.png").arg(look, tab.toLower()))));
            desktop.run(QStringLiteral("xdotool"),
                        {QStringLiteral("key"), QStringLiteral("ctrl+Next")});
        }

        // Ctrl+Q, shown in the tray menu, quits from the hub.
        desktop.click(desktop.trayIcon().center());
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.windows(QStringLiteral("--name"), hubTitle).isEmpty(),
                                 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}),
            desktop.windows(QStringLiteral("--name"), hubTitle).first(), 5000);
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        QVERIFY(app.process().waitForFinished(10000));
        QCOMPARE(app.process().exitCode(), 0);
    }
};

QTEST_MAIN(TestOtherDesktops)
#include "TestOtherDesktops.moc"
