// The program's windows under the looks a Linux desktop gives Qt: its default style, the GTK
// platform theme in light (Adwaita) and dark (Adwaita-dark), and twice the scale. A theme is
// chosen when the application starts, so each look runs in a child process of this test.
// Under each: the six settings tabs fit the tab bar, every tab but Rewind needs no scrolling,
// no help line is cut, every picker's closed text reads whole and no page is wider than the
// window (nothing on it cut at either side), Rewind's Advanced group open too. Screenshots of the
// settings, the toast's problem card, the voice panel and the application chooser go to the
// artefacts folder, named after the look; the hub under each desktop and look is
// TestOtherDesktops'. The fonts are a fixed set (support/FixedFonts), whatever else the machine
// has installed: what fits depends on their metrics.

#include "app/settings/ApplicationChooser.h"
#include "app/settings/SettingsWidgets.h"
#include "app/shell/ToastPanel.h"
#include "app/voice/VoicePanels.h"
#include "core/service/DeviceCode.h"
#include "support/Artifacts.h"
#include "support/FixedFonts.h"

#include "../settings/SettingsFixture.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <cstring>

using namespace razu;
using namespace razu::test;

namespace {

constexpr const char* kLookFlag = "--look";

// The look this process draws under: the name its parent gave it.
QString look() {
    return qEnvironmentVariable("RAZU_TEST_LOOK", QStringLiteral("default"));
}

bool save(QWidget* widget, const QString& name) {
    QTest::qWait(250); // fades and slides
    return saveGrab(widget, look() + QLatin1Char('-') + name + QStringLiteral(".png"));
}

// The text a picker draws while closed fits its field whole: its row, or the row's short form.
bool readsWhole(QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    const QFontMetrics metrics = box->fontMetrics();
    if (metrics.horizontalAdvance(box->currentText()) <= field.width()) return true;
    const QString shorter = box->currentData(SettingsWidgets::shortTextRole).toString();
    return !shorter.isEmpty() && metrics.horizontalAdvance(shorter) <= field.width();
}

// Every help line and value on the page as tall as its wrapped lines need, inside the page.
QStringList cutTexts(QScrollArea* page) {
    QStringList cut;
    for (QLabel* label : page->widget()->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QRect at(label->mapTo(page->widget(), QPoint(0, 0)), label->size());
        const bool whole =
            (!label->wordWrap() || label->height() >= label->heightForWidth(label->width())) &&
            at.bottom() < page->widget()->height();
        if (!whole) cut << label->text();
    }
    return cut;
}

// The visible controls and texts on the page that do not lie whole across its width: the
// page never scrolls sideways, so a page wider than its view cuts what is at either end,
// and a label narrower than its one line shows only part of it. By object name or text.
QStringList cutControls(QScrollArea* page) {
    QStringList cut;
    const int width = page->viewport()->width();
    if (page->widget()->width() > width || page->horizontalScrollBar()->maximum() > 0)
        cut << QStringLiteral("the page (%1 > %2)").arg(page->widget()->width()).arg(width);
    for (QWidget* control : page->widget()->findChildren<QWidget*>()) {
        if (!control->isVisible()) continue;
        auto* label = qobject_cast<QLabel*>(control);
        if (!label && !qobject_cast<QComboBox*>(control) &&
            !qobject_cast<QAbstractSpinBox*>(control) && !qobject_cast<QAbstractButton*>(control) &&
            !qobject_cast<QLineEdit*>(control))
            continue;
        if (label && label->text().isEmpty()) continue;
        const int left = control->mapTo(page->viewport(), QPoint(0, 0)).x();
        const int right = left + control->width();
        const bool squeezed =
            label && !label->wordWrap() && label->width() < label->minimumSizeHint().width();
        if (left < 0 || right > width || squeezed)
            cut << QStringLiteral("%1 (%2..%3 of %4)")
                       .arg(label                             ? label->text()
                            : control->objectName().isEmpty() ? control->metaObject()->className()
                                                              : control->objectName())
                       .arg(left)
                       .arg(right)
                       .arg(width);
    }
    return cut;
}

} // namespace

// The windows under one look; run in a child process with the look in its environment.
class WindowsUnderOneLook : public QObject {
    Q_OBJECT
private slots:
    void settingsTabsReadWhole() {
        SettingsFixture s;
        s.build();
        // The sign-in prompt, with the address to approve at beside the code.
        s.model().setDanceLine(DeviceCode::approveText(
            QStringLiteral("WXYZ-1234"),
            QUrl(QStringLiteral("https://app.brisquel.example/cli/verify?code=WXYZ-1234"))));
        QWidget* window = s.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!window->windowIcon().isNull());
        QTabWidget* tabs = s.tabs();
        // A window of the content's size: no desktop takes it for a full-screen one.
        QTRY_COMPARE(window->size(),
                     QSize(SettingsView::contentWidth, SettingsView::contentHeight));
        QVERIFY(!(window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)));
        // That size is the least: a theme whose controls need more room has it for a drag.
        QCOMPARE(window->minimumSize(),
                 QSize(SettingsView::contentWidth, SettingsView::contentHeight));
        QVERIFY(window->maximumWidth() > 2 * SettingsView::contentWidth &&
                window->maximumHeight() > 2 * SettingsView::contentHeight);
        QTabBar* bar = tabs->tabBar();
        QVERIFY2(bar->sizeHint().width() <= tabs->width(),
                 qPrintable(QString::number(bar->sizeHint().width())));
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            const QString name = tabs->tabText(i);
            auto* page = qobject_cast<QScrollArea*>(tabs->currentWidget());
            QVERIFY(page);
            QTRY_VERIFY(page->widget()->width() >= tabs->width() - 20);
            QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(name));
            for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
                QVERIFY2(!arrow->isVisible(), "no tab lies behind scroll arrows");
            // Only the Rewind tab is longer than the window.
            if (name != QLatin1String("Rewind"))
                QVERIFY2(page->verticalScrollBar()->maximum() == 0, qPrintable(name));
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            const QStringList cut = cutTexts(page);
            QVERIFY2(cut.isEmpty(), qPrintable(name + ": " + cut.join(" | ")));
            for (QComboBox* box : page->findChildren<QComboBox*>())
                if (box->isVisible())
                    QVERIFY2(readsWhole(box), qPrintable(name + ": " + box->currentText()));
            QVERIFY(save(window, QStringLiteral("settings-") + name.toLower()));
            // Rewind's Advanced group opened: its pickers and steppers whole too.
            if (auto* advanced = page->findChild<QToolButton*>(QStringLiteral("advanced"))) {
                advanced->setChecked(true);
                QTRY_VERIFY(
                    page->findChild<QWidget*>(QStringLiteral("advancedGroup"))->isVisible());
                QCoreApplication::processEvents();
                page->ensureWidgetVisible(page->findChild<QWidget*>(QStringLiteral("modelReview")));
                for (QComboBox* box : page->findChildren<QComboBox*>())
                    if (box->isVisible())
                        QVERIFY2(readsWhole(box), qPrintable(name + ": " + box->currentText()));
                QVERIFY(save(window, QStringLiteral("settings-") + name.toLower() +
                                         QStringLiteral("-advanced")));
            }
            const QStringList cutOff = cutControls(page);
            QVERIFY2(cutOff.isEmpty(), qPrintable(name + ": " + cutOff.join(" | ")));
        }
        QVERIFY(s.part<QLabel>("danceLine")->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void smallWindows() {
        TempHome home;
        Defaults defaults(home.filePath(QStringLiteral("defaults.conf")));
        ToastPanel::Dependencies deps;
        deps.defaults = &defaults;
        ToastPanel toast(deps);
        toast.notice(QStringLiteral("Brisquel — problem"),
                     QStringLiteral("Vuze failed permanently: HTTP 422 {\"error\":\"unsupported\"} "
                                    "— kept in outbox/failed"));
        QVERIFY(toast.window());
        QVERIFY(save(toast.window(), QStringLiteral("toast-problem")));

        VoiceStagePanel stage(&defaults);
        stage.showTranscribing(nullptr);
        stage.showStaged(QStringLiteral("ship the build on Friday and tell Ann"), std::nullopt);
        QVERIFY(save(stage.panel(), QStringLiteral("voice-staged")));
        stage.discard();

        const auto icon = [](int width, int height) {
            QImage picture(width, height, QImage::Format_ARGB32);
            picture.fill(QColor(0x3a, 0x7b, 0xd5));
            return picture;
        };
        ApplicationChooser chooser(
            nullptr, [&](const ApplicationChooser::Sink& sink, const std::function<bool()>&) {
                sink({{"xterm", "XTerm", icon(48, 48)},
                      {"picom", "picom", icon(16, 48)},
                      {"firefox-esr", "Firefox ESR", icon(64, 24)},
                      {"mousepad", "Mousepad", {}},
                      {"vim", "Vim", icon(12, 12)}});
            });
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QTRY_VERIFY(!chooser.reading());
        QVERIFY(save(&chooser, QStringLiteral("chooser")));
    }
};

class TestThemedWindows : public QObject {
    Q_OBJECT
private slots:
    void everyWindowUnderEveryLook_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("gtkTheme");
        QTest::addColumn<QString>("scale");
        QTest::newRow("default") << QString() << QString() << QString();
        QTest::newRow("gtk3-light") << "gtk3"
                                    << "Adwaita" << QString();
        QTest::newRow("gtk3-dark") << "gtk3"
                                   << "Adwaita-dark" << QString();
        QTest::newRow("default-scale2") << QString() << QString() << "2";
    }

    void everyWindowUnderEveryLook() {
        QFETCH(QString, theme);
        QFETCH(QString, gtkTheme);
        QFETCH(QString, scale);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RAZU_TEST_LOOK"), QString::fromLatin1(QTest::currentDataTag()));
        for (const char* name :
             {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "GTK_THEME"})
            env.remove(QString::fromLatin1(name));
        if (!theme.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), theme);
        if (!gtkTheme.isEmpty()) env.insert(QStringLiteral("GTK_THEME"), gtkTheme);
        if (!scale.isEmpty()) env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLookFlag)});
        QVERIFY(child.waitForStarted());
        // A bound for a hang, not a timing goal.
        QVERIFY(child.waitForFinished(180000));
        const QByteArray out = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 out.constData());
    }
};

int main(int argc, char** argv) {
    const FixedFonts fonts;
    if (!fonts.error().isEmpty()) {
        qCritical("%s", qPrintable(fonts.error()));
        return 1;
    }
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], kLookFlag) == 0) {
        WindowsUnderOneLook look;
        return QTest::qExec(&look, 1, argv);
    }
    TestThemedWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestThemedWindows.moc"
