#include "app/shell/Notifier.h"
#include "app/shell/ToastPanel.h"
#include "support/Artifacts.h"
#include "support/RecordingNotifications.h"
#include "support/VirtualTime.h"

#include <QAbstractAnimation>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

using namespace razu;

namespace {

// A property of a window as xprop prints it ("_NET_WM_STATE(ATOM) = ...").
QString xprop(const QString& window, const char* name) {
    QProcess process;
    process.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QLatin1String(name)});
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// 08:40 UTC, twenty to ten in the test's zone.
const QDateTime kStart(QDate(2026, 3, 2), QTime(8, 40), Qt::UTC);
const QTimeZone kZone(3600);

struct NoteCall {
    qint64 cardID;
    QString text;
    std::function<void(bool)> completion;
};

QImage picture() {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    return image;
}

} // namespace

class TestToastPanel : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        defaults_ = std::make_unique<Defaults>(dir_->filePath(QStringLiteral("defaults.conf")));
        time_ = std::make_unique<test::VirtualTime>(kStart);
        notes_ = std::make_shared<test::RecordingNotifications>();
        calls_.clear();
        ToastPanel::Dependencies deps;
        deps.defaults = defaults_.get();
        deps.clock = time_.get();
        deps.scheduler = time_.get();
        deps.zone = kZone;
        deps.notifier = std::make_shared<Notifier>(
            Notifier::Dependencies{notes_, time_.get(), time_.get(), kZone});
        toast_ = std::make_unique<ToastPanel>(deps);
    }

    void cleanup() {
        toast_.reset();
        time_.reset();
        defaults_.reset();
        dir_.reset();
    }

    void lingerTime_data() {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("notification");
        QTest::newRow("unset") << QVariant() << 3 << 10.0 << QString();
        QTest::newRow("2.5") << QVariant(2.5) << 3 << 2.5 << QString();
        QTest::newRow("not a number") << QVariant("soon") << 3 << 10.0 << QString();
        QTest::newRow("zero") << QVariant(0) << 3 << 0.0
                              << QStringLiteral("Brisquel: Snapped 3 entries → Standup notes");
        QTest::newRow("negative") << QVariant(-1) << 1 << -1.0
                                  << QStringLiteral("Brisquel: Snapped 1 entry → Standup notes");
    }

    void lingerTime() {
        QFETCH(QVariant, setting);
        QFETCH(int, count);
        QFETCH(double, seconds);
        QFETCH(QString, notification);
        if (setting.isValid()) defaults_->set(QStringLiteral("toastSeconds"), setting);
        QCOMPARE(ToastPanel::seconds(*defaults_), seconds);

        toast_->show(picture(), QStringLiteral("Standup notes"), count, 7, recorder());

        if (!notification.isEmpty()) {
            QVERIFY2(!toast_->window(), "no window is built when toasts are off");
            QCOMPARE(notes_->lines(), QStringList{notification});
            return;
        }
        QVERIFY(notes_->posted.isEmpty());
        QWidget* panel = toast_->window();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(label("title")->text(), QStringLiteral("Snapped 09:40"));
        QCOMPARE(label("subtitle")->text(), QStringLiteral("→ Standup notes"));
        QVERIFY(!label("thumbnail")->isHidden());
        QCOMPARE(panel->size(), QSize(320, 84));

        time_->advance(seconds - 0.01);
        QVERIFY(!fading());
        time_->advance(0.01);
        QVERIFY(fading());
        QTRY_VERIFY(!panel->isVisible());
        QCOMPARE(panel->windowOpacity(), 1.0); // ready for the next toast
    }

    void placesInTheChosenCorner_data() {
        QTest::addColumn<QVariant>("corner");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("top");
        QTest::newRow("unset") << QVariant() << false << false;
        QTest::newRow("bottomRight") << QVariant("bottomRight") << false << false;
        QTest::newRow("unknown") << QVariant("middle") << false << false;
        QTest::newRow("bottomLeft") << QVariant("bottomLeft") << true << false;
        QTest::newRow("topRight") << QVariant("topRight") << false << true;
        QTest::newRow("topLeft") << QVariant("topLeft") << true << true;
    }

    void placesInTheChosenCorner() {
        QFETCH(QVariant, corner);
        QFETCH(bool, left);
        QFETCH(bool, top);
        if (corner.isValid()) defaults_->set(QStringLiteral("toastCorner"), corner);
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect v = screen->availableGeometry();
        const auto expected = [&](int height) {
            return QPoint(left ? v.x() + 20 : v.x() + v.width() - 320 - 20,
                          top ? v.y() + 20 : v.y() + v.height() - height - 20);
        };
        // Slides in from 18 px further out, towards its corner.
        const QPoint outward(left ? -18 : 18, top ? -18 : 18);

        toast_->show(picture(), QStringLiteral("Board"), 1, 7, recorder(), screen);
        QWidget* panel = toast_->window();
        QCOMPARE(panel->pos(), expected(84) + outward);
        QTRY_COMPARE(panel->pos(), expected(84));
        QTRY_COMPARE(panel->windowOpacity(), 1.0);

        // The note field grows a bottom toast upwards and a top one downwards.
        button()->click();
        QCOMPARE(panel->size(), QSize(320, 118));
        QTRY_COMPARE(panel->pos(), expected(118));
    }

    void noNoteButtonWithoutACard() {
        toast_->show(QImage(), QStringLiteral("Clipboard"), 1, std::nullopt, recorder());
        QVERIFY(button()->isHidden());
        QVERIFY2(label("thumbnail")->isHidden(), "no thumbnail given");

        toast_->show(QImage(), QStringLiteral("Clipboard"), 1, 9, {});
        QVERIFY2(button()->isHidden(), "nobody to post the note");

        toast_->show(picture(), QStringLiteral("Area"), 1, 9, recorder());
        QVERIFY(!button()->isHidden());
        QVERIFY(!label("thumbnail")->isHidden());
        QCOMPARE(button()->text(), QStringLiteral("✎ Add note…"));
    }

    void serviceTextIsShownAsWritten() {
        toast_->show(QImage(), QStringLiteral("<b>Plan</b> & <i>do</i>"), 1, 9, recorder());
        QCOMPARE(label("subtitle")->textFormat(), Qt::PlainText);
        QCOMPARE(label("subtitle")->text(), QStringLiteral("→ <b>Plan</b> & <i>do</i>"));

        const QString longTitle(200, QLatin1Char('x'));
        toast_->show(QImage(), longTitle, 1, 9, recorder());
        QVERIFY(label("subtitle")->text().endsWith(QStringLiteral("…")));
    }

    void newerToastOutlivesAnOlderFadeAndTimer() {
        toast_->show(picture(), QStringLiteral("First"), 1, 1, recorder());
        QWidget* panel = toast_->window();
        time_->advance(5);
        toast_->show(picture(), QStringLiteral("Second"), 1, 2, recorder());
        time_->advance(5);
        QVERIFY2(!fading(), "the first toast's timer must not dismiss the second");

        // The second toast fades out; a third lands during the fade.
        time_->advance(5);
        QVERIFY(fading());
        toast_->show(picture(), QStringLiteral("Third"), 1, 3, recorder());
        QTRY_VERIFY(!fading());
        QTRY_COMPARE(panel->windowOpacity(), 1.0);
        QVERIFY(panel->isVisible());
        QCOMPARE(label("subtitle")->text(), QStringLiteral("→ Third"));

        // ...and stays its full time.
        time_->advance(9.9);
        QVERIFY(panel->isVisible());
        QVERIFY(!fading());
        time_->advance(0.1);
        QTRY_VERIFY(!panel->isVisible());
    }

    void noteFieldHoldsTheToastAndTakesTheFocus() {
        toast_->show(picture(), QStringLiteral("Board"), 1, 42, recorder());
        QWidget* panel = toast_->window();
        QVERIFY2(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus),
                 "a toast must not take the focus from what the user is doing");
        // A notification of the program's, without a taskbar or pager entry.
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const QString id = QString::number(panel->winId());
        QVERIFY2(xprop(id, "_NET_WM_WINDOW_TYPE").contains("= _NET_WM_WINDOW_TYPE_NOTIFICATION"),
                 qPrintable(xprop(id, "_NET_WM_WINDOW_TYPE")));
        QVERIFY2(xprop(id, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR") &&
                     xprop(id, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_PAGER"),
                 qPrintable(xprop(id, "_NET_WM_STATE")));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Brisquel — snapped"));
        QVERIFY(field()->isHidden());

        button()->click();
        QVERIFY(!field()->isHidden());
        QVERIFY(!panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QTRY_VERIFY(field()->hasFocus());

        time_->advance(600);
        QVERIFY(panel->isVisible());
        QVERIFY(!fading());

        // The next toast is non-activating again, with its field closed and empty.
        QTest::keyClicks(field(), QStringLiteral("draft"));
        toast_->show(picture(), QStringLiteral("Next"), 1, 43, recorder());
        QVERIFY(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(field()->isHidden());
        QVERIFY(field()->text().isEmpty());
        QCOMPARE(panel->size(), QSize(320, 84));
    }

    // A text snap has no picture: its card is as tall as its lines with the card's insets,
    // not as tall as a picture would make it, and the note field adds its own height.
    void aTextSnapsToastFitsItsLines() {
        toast_->show(QImage(), QStringLiteral("Clipboard"), 1, 9, recorder());
        QWidget* panel = toast_->window();
        // The lines end with the note button, under the subtitle.
        QTRY_COMPARE(panel->height(), button()->geometry().bottom() + 1 + 10);
        const int lines = panel->height() - 10;
        QVERIFY(lines > label("subtitle")->geometry().bottom());
        QVERIFY(panel->height() < 84);
        button()->click();
        QCOMPARE(panel->height(), lines + 10 + 34);
        QTest::keyClicks(field(), QStringLiteral("later"));
        QTest::keyClick(field(), Qt::Key_Return);
        calls_[0].completion(true);
        QCOMPARE(panel->height(), lines + 10);

        // No card, no button: the subtitle is the last line.
        toast_->show(QImage(), QStringLiteral("Clipboard"), 1, std::nullopt, recorder());
        QTRY_COMPARE(panel->height(), label("subtitle")->geometry().bottom() + 1 + 10);
        // A picture brings the usual height back.
        toast_->show(picture(), QStringLiteral("Area"), 1, 9, recorder());
        QCOMPARE(panel->height(), 84);
    }

    // A problem no notification could show: the title and the text on up to four lines, no
    // note button; it lingers at least the default time, also with toasts switched off, and
    // a snap's toast afterwards is as before.
    void aNoticeShowsTheProblem() {
        defaults_->set(QStringLiteral("toastSeconds"), 0);
        const QString body = QStringLiteral("Vuze failed permanently: HTTP 400 — the service "
                                            "refused the item — kept in outbox/failed");
        toast_->notice(QStringLiteral("Brisquel — problem"), body,
                       QGuiApplication::primaryScreen());
        QWidget* panel = toast_->window();
        QVERIFY(panel && panel->isVisible());
        QVERIFY(notes_->posted.isEmpty());
        QCOMPARE(label("title")->text(), QStringLiteral("Brisquel — problem"));
        QCOMPARE(label("subtitle")->text(), body);
        QVERIFY(label("subtitle")->wordWrap());
        QVERIFY(label("thumbnail")->isHidden());
        QVERIFY(button()->isHidden());
        // Every line of the text is on the card.
        QTRY_VERIFY(label("subtitle")->geometry().bottom() < panel->height());
        QVERIFY(label("subtitle")->height() >=
                label("subtitle")->heightForWidth(label("subtitle")->width()));
        QVERIFY(test::saveGrab(panel, QStringLiteral("toast-notice.png")));
        time_->advance(9.9);
        QVERIFY(!fading());
        time_->advance(0.1);
        QVERIFY(fading());

        // Too long for four lines: cut, and whole in the tooltip.
        const QString longer = body.repeated(6);
        toast_->notice(QStringLiteral("Brisquel — problem"), longer);
        QVERIFY(label("subtitle")->text().endsWith(QStringLiteral("…")));
        QCOMPARE(label("subtitle")->toolTip(), longer);
        QVERIFY(panel->height() < 160);

        defaults_->remove(QStringLiteral("toastSeconds"));
        toast_->show(picture(), QStringLiteral("Area"), 1, 9, recorder());
        QCOMPARE(label("subtitle")->text(), QStringLiteral("→ Area"));
        QVERIFY(!label("subtitle")->wordWrap());
        QCOMPARE(panel->size(), QSize(320, 84));
    }

    void savesANote() {
        toast_->show(picture(), QStringLiteral("Board"), 1, 42, recorder());
        QWidget* panel = toast_->window();
        button()->click();
        QCOMPARE(panel->size(), QSize(320, 118));
        QTest::keyClicks(field(), QStringLiteral("  ship it  "));
        QTest::keyClick(field(), Qt::Key_Return);

        QCOMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cardID, qint64(42));
        QCOMPARE(calls_[0].text, QStringLiteral("ship it"));
        QCOMPARE(button()->text(), QStringLiteral("…"));
        QVERIFY(panel->isVisible());

        calls_[0].completion(true);
        QCOMPARE(button()->text(), QStringLiteral("✓ noted"));
        QVERIFY(field()->isHidden());
        QCOMPARE(panel->size(), QSize(320, 84));

        time_->advance(1.19);
        QVERIFY(!fading());
        time_->advance(0.01);
        QVERIFY(fading());
        QTRY_VERIFY(!panel->isVisible());
    }

    void failedNoteKeepsTheFieldForARetry() {
        toast_->show(picture(), QStringLiteral("Board"), 1, 42, recorder());
        QWidget* panel = toast_->window();
        button()->click();
        QTest::keyClicks(field(), QStringLiteral("ship it"));
        QTest::keyClick(field(), Qt::Key_Return);
        calls_[0].completion(false);

        QCOMPARE(button()->text(), QStringLiteral("note failed — retry?"));
        QVERIFY(!button()->isHidden());
        QVERIFY(!field()->isHidden());
        QCOMPARE(field()->text(), QStringLiteral("ship it"));
        QCOMPARE(panel->size(), QSize(320, 118));
        time_->advance(5.9);
        QVERIFY(!fading());

        // Return sends again.
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(calls_.size(), size_t(2));
        QCOMPARE(calls_[1].text, QStringLiteral("ship it"));
        calls_[1].completion(false);
        time_->advance(5.99);
        QVERIFY(!fading());
        time_->advance(0.01);
        QTRY_VERIFY(!panel->isVisible());
    }

    void escapeAndBlankNotesDismissWithoutSending_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::newRow("escape") << QStringLiteral("half a thought") << int(Qt::Key_Escape);
        QTest::newRow("spaces only") << QStringLiteral("    ") << int(Qt::Key_Return);
        QTest::newRow("nothing, enter") << QString() << int(Qt::Key_Enter);
    }

    void escapeAndBlankNotesDismissWithoutSending() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        toast_->show(picture(), QStringLiteral("Board"), 1, 42, recorder());
        QWidget* panel = toast_->window();
        button()->click();
        QTest::keyClicks(field(), typed);
        QTest::keyClick(field(), Qt::Key(key));
        QVERIFY(fading());
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(calls_.empty());
    }

    void lateNoteAnswerLeavesANewerToastAlone() {
        toast_->show(picture(), QStringLiteral("First"), 1, 1, recorder());
        button()->click();
        QTest::keyClicks(field(), QStringLiteral("slow"));
        QTest::keyClick(field(), Qt::Key_Return);
        toast_->show(picture(), QStringLiteral("Second"), 1, 2, recorder());

        calls_[0].completion(true);
        QCOMPARE(button()->text(), QStringLiteral("✎ Add note…"));
        time_->advance(9.9);
        QVERIFY2(!fading(), "the first toast's answer must not cut the second one short");
    }

private:
    ToastPanel::NoteFunction recorder() {
        return [this](qint64 cardID, const QString& text, std::function<void(bool)> completion) {
            calls_.push_back({cardID, text, std::move(completion)});
        };
    }

    QLabel* label(const char* name) const {
        return toast_->window()->findChild<QLabel*>(QLatin1String(name));
    }
    QPushButton* button() const {
        return toast_->window()->findChild<QPushButton*>(QStringLiteral("noteButton"));
    }
    QLineEdit* field() const {
        return toast_->window()->findChild<QLineEdit*>(QStringLiteral("noteField"));
    }
    bool fading() const {
        auto* fade = toast_->window()->findChild<QAbstractAnimation*>(QStringLiteral("fadeOut"));
        return fade && fade->state() == QAbstractAnimation::Running;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Defaults> defaults_;
    std::unique_ptr<test::VirtualTime> time_;
    std::shared_ptr<test::RecordingNotifications> notes_;
    std::unique_ptr<ToastPanel> toast_;
    std::vector<NoteCall> calls_;
};

QTEST_MAIN(TestToastPanel)
#include "TestToastPanel.moc"
