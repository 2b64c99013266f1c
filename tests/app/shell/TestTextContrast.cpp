// Every text the program's windows draw reads against what it sits on, under the looks a
// Linux desktop gives Qt: the default style, and the GTK platform theme light (Adwaita) and
// dark (Adwaita-dark). What is judged is what the program controls: the colour each run of
// text is asked to be drawn in, against the background it sits on in a picture of the
// window, reaches 4.5:1 with a margin for antialiasing (5:1; 3:1 when large), the dim hints
// and times too, whatever fonts the machine has (the glyphs' pixels, printed beside, are
// lighter than their colour by an amount that depends on the font); a colour below 4.5:1 is
// caught (a label in colours of known contrast). An unchecked check box's border stands
// out from the window by 3:1. Pictured: the hub on a busy day (its column scrolled through,
// with the meeting strip and the outbox's section), the hub signed out, its palette with
// the command list and with search results, every settings tab (the Rewind tab scrolled
// through), a problem card and the voice card. The least ratio of each picture is printed;
// the pictures go to the artefacts folder, named after the look. A look is chosen when the
// application starts, so each runs in a child process of this test.

#include "app/base/ReadableStyle.h"
#include "app/hub/HubStore.h"
#include "app/hub/HubView.h"
#include "app/settings/SettingsWidgets.h"
#include "app/shell/StatusPanel.h"
#include "app/shell/ToastPanel.h"
#include "app/voice/VoicePanels.h"
#include "support/Artifacts.h"
#include "support/ClientFixture.h"
#include "support/Contrast.h"
#include "support/TextContrast.h"

#include "../../core/hub/HubTestData.h"
#include "../settings/SettingsFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace razu;
using namespace razu::test;
using namespace razu::test::hub;

namespace {

constexpr const char* kLookFlag = "--look";

QString look() {
    return qEnvironmentVariable("RAZU_TEST_LOOK", QStringLiteral("default"));
}

// The window pictured and measured: the runs below what they need, after one line of the
// least ratio for the report.
QStringList measure(QWidget* window, const QString& name) {
    QTest::qWait(350); // fades
    const QImage picture = window->grab().toImage();
    picture.save(artifactPath(QStringLiteral("contrast-%1-%2.png").arg(look(), name)));
    const QList<TextRun> runs = measureText(window, picture);
    qInfo("contrast %s %s: %d runs, least %.2f:1 by colour, %.2f:1 by pixels", qPrintable(look()),
          qPrintable(name), int(runs.size()), leastRatio(runs), leastRendered(runs));
    // Every run, for whoever wants the figures.
    if (qEnvironmentVariableIsSet("RAZU_TEST_CONTRAST_ALL"))
        for (const TextRun& run : runs)
            qInfo("  %s %s %.2f:1 (pixels %.2f:1)", qPrintable(name), qPrintable(run.what),
                  run.ratio, run.rendered);
    QStringList out;
    for (const QString& line : unreadable(runs)) {
        out << name + QStringLiteral(": ") + line;
        qWarning("%s", qPrintable(out.last()));
    }
    return out;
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

// The hub in its panel, as the program shows it.
struct ShownHub {
    explicit ShownHub(ClientFixture& f) {
        HubStore::Dependencies deps;
        deps.clock = &f.time;
        deps.scheduler = &f.time;
        deps.calendar = QTimeZone::utc();
        deps.defaults = f.defaults.get();
        store = std::make_unique<HubStore>(f.account, f.client->outbox(), hints(), deps);
        view = new HubView(*store, {});
        panel = std::make_unique<StatusPanel>(view);
        panel->showCentered();
    }
    std::unique_ptr<HubStore> store;
    HubView* view;
    std::unique_ptr<StatusPanel> panel;
};

// The column scrolled from its top to its end, each stretch measured.
QStringList measureColumn(ShownHub& hub, const QString& name) {
    QStringList out = measure(hub.panel.get(), name);
    QScrollBar* bar = hub.view->column()->verticalScrollBar();
    for (int step = 1; bar->value() < bar->maximum() && step < 8; ++step) {
        bar->setValue(bar->value() + bar->pageStep());
        out += measure(hub.panel.get(), name + QStringLiteral("-") + QString::number(step));
    }
    return out;
}

} // namespace

// The windows under one look; run in a child process with the look in its environment.
class TextUnderOneLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ReadableStyle::install(); }

    void theHub() {
        QStringList failed;
        {
            ClientFixture f;
            // No token for this service: signed out.
            f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
            f.keychain->setToken("http://elsewhere.invalid", "tok-x");
            f.start();
            ShownHub hub(f);
            failed += measure(hub.panel.get(), QStringLiteral("hub-signed-out"));
        }
        ClientFixture f;
        f.service.reply("GET", "/api/v1/diary/status",
                        FakeReply::json(200, diaryJSON(true, "working")));
        f.service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, todayJSON(entries(9))));
        f.service.reply("GET", "/api/v1/diary/days",
                        FakeReply::json(200, daysJSON({"2026-05-27", "2026-05-25"})));
        f.service.reply("GET", "/api/v1/tray", FakeReply::json(200, trayJSON(2)));
        QJsonObject hit{{"group", "cards"},
                        {"title", "Budget review for the second quarter"},
                        {"path", "/w/acme/cards/12"},
                        {"slug", "diary-2026-05-20"}};
        f.service.reply("GET", "/w/acme/api/v1/search",
                        FakeReply::json(200, QJsonObject{{"boards", QJsonArray{}},
                                                         {"cards", QJsonArray{hit, hit}}}));
        f.start();
        ShownHub hub(f);
        hub.store->startPolling();
        QTRY_VERIFY(hub.store->today().has_value() && hub.store->tray().has_value());
        QTRY_VERIFY(!hub.store->isRefreshing());
        MeetingStripState state;
        state.elapsed = 754;
        state.caption = QStringLiteral("so the release moves to Thursday");
        state.note = QStringLiteral("mic only");
        hub.store->meetingChanged(state);
        OutboxSnapshot outbox;
        outbox.items << OutboxItemState{"clipboard", "clipboard", f.time.now().addSecs(-300),
                                        52000,       2,           f.time.now().addSecs(40)};
        outbox.pendingCount = 1;
        outbox.pendingBytes = 52000;
        outbox.lastError = QStringLiteral("HTTP 503 — the service is restarting");
        hub.store->outboxChanged(outbox);
        failed += measureColumn(hub, QStringLiteral("hub-day"));

        hub.store->meetingChanged(std::nullopt);
        auto* palette = hub.view->findChild<QLineEdit*>("palette");
        QTest::keyClicks(palette, "/");
        failed += measureColumn(hub, QStringLiteral("hub-commands"));
        palette->clear();
        QTest::keyClicks(palette, "?budget");
        f.time.advance(1);
        QTRY_VERIFY(hub.store->searchRows() && !hub.store->searchRows()->isEmpty());
        QTest::keyClick(palette, Qt::Key_Down);
        failed += measure(hub.panel.get(), QStringLiteral("hub-results"));
        QVERIFY2(failed.isEmpty(), "some text is too faint; each run is listed above");
    }

    void theSettings() {
        SettingsFixture s;
        s.build();
        QWidget* window = s.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTabWidget* tabs = s.tabs();
        QStringList failed;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            const QString name = QStringLiteral("settings-") + tabs->tabText(i).toLower();
            failed += measure(window, name);
            auto* page = qobject_cast<QScrollArea*>(tabs->currentWidget());
            QScrollBar* bar = page ? page->verticalScrollBar() : nullptr;
            for (int step = 1; bar && bar->value() < bar->maximum() && step < 8; ++step) {
                bar->setValue(bar->value() + bar->pageStep());
                failed += measure(window, name + QStringLiteral("-") + QString::number(step));
            }
        }
        QVERIFY2(failed.isEmpty(), "some text is too faint; each run is listed above");
    }

    // An unchecked check box stands out from the window: the lightest or darkest pixel of
    // its box's edge differs from the window by 3:1.
    void uncheckedBoxesShowTheirEdge() {
        SettingsFixture s;
        s.build();
        QWidget* window = s.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* box = window->findChild<QCheckBox*>("startAtLogin");
        QVERIFY(box && !box->isChecked());
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage picture = box->grab().toImage();
        const QColor window_ = window->palette().color(QPalette::Window);
        double edge = 1;
        const qreal ratio = picture.devicePixelRatio();
        const QRect scaled((QPointF(indicator.topLeft()) * ratio).toPoint(),
                           (QSizeF(indicator.size()) * ratio).toSize());
        for (int x = scaled.left(); x <= scaled.right(); ++x)
            for (const int y : {scaled.top(), scaled.top() + 1})
                edge = std::max(edge, contrast(picture.pixelColor(x, y), window_));
        qInfo("contrast %s check box edge %.2f:1", qPrintable(look()), edge);
        QVERIFY2(edge >= 3, qPrintable(QString::number(edge)));
    }

    void theCards() {
        TempHome home;
        Defaults defaults(home.filePath(QStringLiteral("defaults.conf")));
        ToastPanel::Dependencies deps;
        deps.defaults = &defaults;
        ToastPanel toast(deps);
        toast.notice(QStringLiteral("Brisquel — problem"),
                     QStringLiteral("Vuze failed permanently: HTTP 422 — kept in outbox/failed"));
        QStringList failed = measure(toast.window(), QStringLiteral("problem-card"));
        VoiceStagePanel stage(&defaults);
        stage.showTranscribing(nullptr);
        stage.showStaged(QStringLiteral("ship the build on Friday"), std::nullopt);
        failed += measure(stage.panel(), QStringLiteral("voice-card"));
        QVERIFY2(failed.isEmpty(), "some text is too faint; each run is listed above");
    }
};

// The colour `text` reaches `ratio` against `background` at: as a translucent colour (its
// alpha) or as the opaque blend of the two.
QColor colourAt(const QColor& text, const QColor& background, double ratio, bool translucent) {
    double low = 0, high = 1;
    const auto at = [&](double share) {
        QColor over = text;
        over.setAlphaF(float(share));
        if (translucent) return over;
        const auto mix = [share](double a, double b) { return b + (a - b) * share; };
        return QColor::fromRgbF(float(mix(text.redF(), background.redF())),
                                float(mix(text.greenF(), background.greenF())),
                                float(mix(text.blueF(), background.blueF())));
    };
    for (int i = 0; i < 30; ++i) {
        const double middle = (low + high) / 2;
        (colourContrast(at(middle), background) >= ratio ? high : low) = middle;
    }
    return at(high);
}

class TestTextContrast : public QObject {
    Q_OBJECT
private slots:
    // The judgement: a label asked to draw in a colour of a known contrast against its
    // window. Below 4.5:1 it is caught whatever font draws it; between 4.5:1 and the margin
    // too; a colour laid over the window as a translucent one counts as it shows.
    void judgedByTheColourAskedFor_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<bool>("readable");
        QTest::newRow("dim, 4.2:1") << 4.2 << 10.0 << false << false;
        QTest::newRow("dim and translucent, 4.2:1") << 4.2 << 10.0 << true << false;
        QTest::newRow("4.7:1, within the margin") << 4.7 << 10.0 << false << false;
        QTest::newRow("5.2:1") << 5.2 << 10.0 << false << true;
        QTest::newRow("translucent, 5.2:1") << 5.2 << 10.0 << true << true;
        QTest::newRow("large, 3.1:1") << 3.1 << 20.0 << false << true;
        QTest::newRow("large and dim, 2.7:1") << 2.7 << 20.0 << false << false;
    }

    void judgedByTheColourAskedFor() {
        QFETCH(double, ratio);
        QFETCH(double, points);
        QFETCH(bool, translucent);
        QFETCH(bool, readable);
        QWidget window;
        window.resize(360, 90);
        auto* label = new QLabel(QStringLiteral("› 12:40 a hint"), &window);
        label->setGeometry(10, 10, 340, 70);
        QFont font = label->font();
        font.setPointSizeF(points);
        label->setFont(font);
        QPalette palette = label->palette();
        const QColor background = window.palette().color(QPalette::Window);
        const QColor text = palette.color(QPalette::WindowText);
        palette.setColor(QPalette::WindowText, colourAt(text, background, ratio, translucent));
        label->setPalette(palette);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<TextRun> runs = measureText(&window, window.grab().toImage());
        QCOMPARE(runs.size(), 1);
        qInfo("%.2f:1 by colour, %.2f:1 by pixels", runs.first().ratio, runs.first().rendered);
        QVERIFY2(std::abs(runs.first().ratio - ratio) < 0.02,
                 qPrintable(QString::number(runs.first().ratio)));
        QCOMPARE(unreadable(runs).isEmpty(), readable);
    }

    void everyTextUnderEveryLook_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("gtkTheme");
        QTest::newRow("default") << QString() << QString();
        QTest::newRow("gtk3-light") << "gtk3"
                                    << "Adwaita";
        QTest::newRow("gtk3-dark") << "gtk3"
                                   << "Adwaita-dark";
    }

    void everyTextUnderEveryLook() {
        QFETCH(QString, theme);
        QFETCH(QString, gtkTheme);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RAZU_TEST_LOOK"), QString::fromLatin1(QTest::currentDataTag()));
        for (const char* name :
             {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "GTK_THEME"})
            env.remove(QString::fromLatin1(name));
        if (!theme.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), theme);
        if (!gtkTheme.isEmpty()) env.insert(QStringLiteral("GTK_THEME"), gtkTheme);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLookFlag)});
        QVERIFY(child.waitForStarted());
        // A bound for a hang, not a timing goal.
        QVERIFY(child.waitForFinished(180000));
        const QByteArray out = child.readAll();
        // The least ratios, and every run when asked for, for whoever reads the log.
        for (const QByteArray& line : out.split('\n'))
            if (line.contains("contrast ") || line.contains(" (pixels "))
                qInfo("%s", line.constData());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 out.constData());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], kLookFlag) == 0) {
        TextUnderOneLook look;
        return QTest::qExec(&look, 1, argv);
    }
    TestTextContrast test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTextContrast.moc"
