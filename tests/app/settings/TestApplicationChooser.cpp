// The chooser behind "Add app…": the desktop's applications from the user's and the
// system's folders by name and icon (those a menu leaves out left out here too), a search
// over names and ids, and the ids of the chosen rows; while a folder holds the reading up,
// the window shows what came so far and answers, and closing it stops the reading.

#include "app/settings/ApplicationChooser.h"

#include "support/Artifacts.h"
#include "support/EnvOverride.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <unistd.h>

using namespace razu;
using namespace razu::test;

namespace {

QByteArray png(QColor color) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList shownNames(ApplicationChooser& chooser) {
    QStringList names;
    const QAbstractItemModel* model =
        chooser.findChild<QListView*>(QStringLiteral("applications"))->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// The colour in the middle of a row's icon.
QColor iconColour(ApplicationChooser& chooser, int row) {
    const QAbstractItemModel* model =
        chooser.findChild<QListView*>(QStringLiteral("applications"))->model();
    const QIcon icon = model->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    if (icon.isNull()) return {};
    const QImage image = icon.pixmap(24).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestApplicationChooser : public QObject {
    Q_OBJECT
private slots:
    void listsTheInstalledApplications() {
        TempHome home;
        QTemporaryDir system;
        EnvOverride dataDirs("XDG_DATA_DIRS", QFile::encodeName(system.path()).constData());
        const QString mine = home.filePath(QStringLiteral(".local/share/applications"));
        const QString theirs = system.filePath(QStringLiteral("applications"));
        QVERIFY(writeTestFile(mine + "/my-editor.desktop",
                              "[Desktop Entry]\nType=Application\nName=Editor\nIcon=editor\n"));
        QVERIFY(writeTestFile(theirs + "/browser.desktop",
                              "[Desktop Entry]\nType=Application\nName=Browser\nIcon=browser\n"));
        QVERIFY(writeTestFile(theirs + "/xterm.desktop",
                              "[Desktop Entry]\nType=Application\nName=Terminal\nIcon=gone\n"));
        QVERIFY(writeTestFile(theirs + "/daemon.desktop",
                              "[Desktop Entry]\nType=Application\nName=Daemon\nNoDisplay=true\n"));
        QVERIFY(writeTestFile(theirs + "/my-editor.desktop",
                              "[Desktop Entry]\nType=Application\nName=Old Editor\n"));
        QVERIFY(writeTestFile(system.filePath("icons/hicolor/index.theme"),
                              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n"
                              "[48x48/apps]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=64\n"));
        QVERIFY(
            writeTestFile(system.filePath("icons/hicolor/48x48/apps/browser.png"), png(Qt::red)));
        QVERIFY(
            writeTestFile(system.filePath("icons/hicolor/48x48/apps/application-x-executable.png"),
                          png(Qt::green)));

        ApplicationChooser chooser;
        chooser.show();
        QTRY_VERIFY(!chooser.reading());
        QCOMPARE(shownNames(chooser), QStringList({"Browser", "Editor", "Terminal"}));
        QCOMPARE(chooser.rowCount(), 3); // the icons came to the rows already shown
        QCOMPARE(iconColour(chooser, 0), QColor(Qt::red));
        QCOMPARE(iconColour(chooser, 2), QColor(Qt::green)); // its own icon is missing
        auto* status = chooser.findChild<QLabel*>(QStringLiteral("applicationStatus"));
        QVERIFY(status->isHidden());

        // The search looks at names and ids; what it narrows to is one Return away.
        auto* search = chooser.findChild<QLineEdit*>(QStringLiteral("applicationSearch"));
        auto* never = chooser.findChild<QPushButton*>(QStringLiteral("neverCaptureButton"));
        QVERIFY(!never->isEnabled());
        search->setText(QStringLiteral("zz"));
        QCOMPARE(shownNames(chooser), QStringList());
        QCOMPARE(status->text(), QStringLiteral("no application matches"));
        QVERIFY(!status->isHidden());
        search->setText(QStringLiteral("MY-ED"));
        QCOMPARE(shownNames(chooser), QStringList({"Editor"}));
        QVERIFY(never->isEnabled());
        QCOMPARE(chooser.chosen(), QStringList({"my-editor"}));
        search->setText(QStringLiteral("term"));
        QCOMPARE(shownNames(chooser), QStringList({"Terminal"}));
        QCOMPARE(chooser.chosen(), QStringList({"xterm"}));

        // Several at once, in the order shown.
        search->clear();
        auto* list = chooser.findChild<QListView*>(QStringLiteral("applications"));
        list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
        list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
        QCOMPARE(chooser.chosen(), QStringList({"browser", "my-editor", "xterm"}));
        never->click();
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
    }

    // Links in an applications folder that lead back into it (three to ".", one to the
    // folder above) list each application once, under its own id.
    void loopingLinksListEachApplicationOnce() {
        TempHome home;
        QTemporaryDir system;
        EnvOverride dataDirs("XDG_DATA_DIRS", QFile::encodeName(system.path()).constData());
        const QString apps = system.filePath(QStringLiteral("applications"));
        for (const char* name : {"alpha", "beta", "gamma"})
            QVERIFY(writeTestFile(apps + "/" + name + ".desktop",
                                  "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) +
                                      "\n"));
        QVERIFY(QDir().mkpath(apps + "/kde"));
        for (const auto& [target, name] : {std::pair{".", "loop"}, std::pair{".", "more"},
                                           std::pair{".", "most"}, std::pair{"..", "kde/up"}})
            QCOMPARE(::symlink(target, QFile::encodeName(apps + "/" + name).constData()), 0);

        ApplicationChooser chooser;
        chooser.show();
        QTRY_VERIFY(!chooser.reading());
        QCOMPARE(shownNames(chooser), QStringList({"alpha", "beta", "gamma"}));
        QCOMPARE(chooser.rowCount(), 3);
        auto* list = chooser.findChild<QListView*>(QStringLiteral("applications"));
        list->selectAll();
        QCOMPARE(chooser.chosen(), QStringList({"alpha", "beta", "gamma"}));
    }

    // Names in a reader's order whatever their case, and every name starting where the
    // others do: icons narrow, wide, small or missing take the same square.
    void namesInOrderAndInLine() {
        const auto image = [](int width, int height) {
            QImage picture(width, height, QImage::Format_ARGB32);
            picture.fill(Qt::darkGreen);
            return picture;
        };
        const ApplicationChooser::Reader reader = [&](const ApplicationChooser::Sink& sink,
                                                      const std::function<bool()>&) {
            sink({{"xterm", "XTerm", image(48, 48)},
                  {"picom", "picom", image(14, 48)},
                  {"firefox-esr", "Firefox ESR", image(64, 20)},
                  {"vim", "Vim", image(12, 12)},
                  {"mousepad", "Mousepad", {}},
                  {"atril", "atril", image(48, 48)},
                  {"Atril", "Atril", image(48, 48)}});
        };
        ApplicationChooser chooser(nullptr, reader);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QTRY_VERIFY(!chooser.reading());
        QCOMPARE(shownNames(chooser), QStringList({"Atril", "atril", "Firefox ESR", "Mousepad",
                                                   "picom", "Vim", "XTerm"}));
        auto* list = chooser.findChild<QListView*>(QStringLiteral("applications"));
        const QSize icon = list->iconSize();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QIcon shown =
                list->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
            QCOMPARE(shown.actualSize(icon), icon);
        }
        QVERIFY(saveGrab(&chooser, QStringLiteral("chooser-in-line.png")));
    }

    void showsWhatCameWhileAFolderHoldsTheReadingUp() {
        struct Gate {
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
            std::atomic<bool> sawCancel{false};
            std::atomic<bool> done{false};
        };
        const auto gate = std::make_shared<Gate>();
        const ApplicationChooser::Reader reader = [gate](const ApplicationChooser::Sink& sink,
                                                         const std::function<bool()>& cancelled) {
            sink({{"first", "First", {}}, {"second", "Second", {}}});
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
            gate->sawCancel = cancelled();
            sink({{"late", "Late", {}}});
            gate->done = true;
        };
        QPointer<ApplicationChooser> chooser = new ApplicationChooser(nullptr, reader);
        chooser->show();
        QTRY_COMPARE(chooser->rowCount(), 2);
        QVERIFY(chooser->reading());
        auto* status = chooser->findChild<QLabel*>(QStringLiteral("applicationStatus"));
        QCOMPARE(status->text(), QStringLiteral("reading the applications…"));
        // The window answers meanwhile.
        QTest::keyClicks(chooser->findChild<QLineEdit*>(QStringLiteral("applicationSearch")),
                         QStringLiteral("sec"));
        QCOMPARE(shownNames(*chooser), QStringList({"Second"}));

        // Closed while the reading is held up: the reader is told, and what it still sends
        // goes nowhere.
        delete chooser;
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
        QTRY_VERIFY(gate->done);
        QVERIFY(gate->sawCancel);
        QTest::qWait(50);
    }
};

QTEST_MAIN(TestApplicationChooser)
#include "TestApplicationChooser.moc"
