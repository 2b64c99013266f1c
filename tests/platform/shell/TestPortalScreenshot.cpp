// Screenshots through the desktop portal, against a portal of the test's own on a private
// bus: the picture the portal made for the request is read and removed at once, any other
// file it names stays as it was; a cancel, a failure, an answer from a program that is not
// the portal, a request abandoned while the desktop waits or left unanswered; and what is
// refused of the named file (a link, a pipe, another user's file).

#include "core/shell/PortalRules.h"
#include "platform/linux/PortalScreenshot.h"
#include "support/FakeScreenshotPortal.h"
#include "support/PrivateBus.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

using namespace razu;
using platform::PortalScreenshot;

namespace {

QByteArray picture(const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

std::chrono::nanoseconds wallClock() {
    return std::chrono::system_clock::now().time_since_epoch();
}

struct stat statOf(const QString& path) {
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a file and waits until it is older than any request made from now on can take
// for its own picture, by the stamp its file system gave it.
void writeOld(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const struct stat status = statOf(path);
    const auto changed = std::chrono::seconds(status.st_ctim.tv_sec) +
                         std::chrono::nanoseconds(status.st_ctim.tv_nsec);
    while (PortalRules::changedAfter(changed, wallClock()))
        QTest::qWait(20);
}

// Runs one take() off the main thread, which keeps serving the portal meanwhile.
class Taking {
public:
    Taking(PortalScreenshot& shot, bool interactive) {
        thread_.reset(QThread::create([this, &shot, interactive] {
            outcome_ = shot.take(interactive, abandon);
            done_ = true;
        }));
        thread_->start();
    }
    ~Taking() {
        abandon = true;
        thread_->wait(10000);
    }
    bool done() const { return done_; }
    const AreaSelection::Outcome& outcome() const { return outcome_; }
    std::atomic<bool> abandon{false};

private:
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> done_{false};
    AreaSelection::Outcome outcome_ = AreaSelection::Cancelled{};
};

// The portal's answer to whether it takes screenshots, asked off the main thread, which
// serves the portal.
std::optional<QString> reasonOffMain(PortalScreenshot& shot) {
    std::optional<QString> reason;
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        reason = shot.unavailableReason();
        done = true;
    }));
    thread->start();
    for (int i = 0; i < 400 && !done; ++i)
        QTest::qWait(25);
    thread->wait();
    return reason;
}

} // namespace

class TestPortalScreenshot : public QObject {
    Q_OBJECT

private slots:
    void init() {
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        portal_ = std::make_unique<test::FakeScreenshotPortal>(bus_->connect("portal"));
        QVERIFY(portal_->isServing());
        QVERIFY(dir_.isValid());
        portal_->file = dir_.filePath("out.png");
    }
    void cleanup() {
        portal_.reset();
        bus_.reset();
    }

    void takesTheShotAndRemovesItsFile() {
        PortalScreenshot shot(bus_->connect("program"));
        QCOMPARE(reasonOffMain(shot), std::nullopt);
        portal_->picture = picture("PNG");
        Taking taking(shot, false);
        QTRY_VERIFY_WITH_TIMEOUT(taking.done(), 10000);
        QCOMPARE(std::get<QByteArray>(taking.outcome()), portal_->picture);
        QVERIFY(!QFile::exists(portal_->file));
        QCOMPARE(portal_->requests.size(), 1);
        QCOMPARE(portal_->requests[0].value("interactive").toBool(), false);
        QVERIFY(!portal_->requests[0].value("handle_token").toString().isEmpty());
    }

    void onlyAFreshPictureIsRemoved_data() {
        QTest::addColumn<QString>("named"); // what the portal's answer names
        QTest::addColumn<QString>("reason");
        QTest::newRow("a fresh picture") << "fresh" << QString();
        QTest::newRow("a document") << "document"
                                    << "is not a picture";
        QTest::newRow("an old picture") << "old"
                                        << "is older than the request";
    }
    void onlyAFreshPictureIsRemoved() {
        QFETCH(QString, named);
        QFETCH(QString, reason);
        PortalScreenshot shot(bus_->connect("program"));
        if (named == u"fresh") {
            portal_->picture = picture("PNG"); // written as the portal answers
        } else {
            portal_->file = dir_.filePath(named == u"old" ? "Screenshot.png" : "thesis.txt");
            writeOld(portal_->file, named == u"old" ? picture("JPEG") : QByteArray("Chapter 1\n"));
        }
        const QByteArray before = contents(portal_->file);
        const struct stat stampsBefore = statOf(portal_->file);

        Taking taking(shot, true);
        QTRY_VERIFY_WITH_TIMEOUT(taking.done(), 10000);
        if (named == u"fresh") {
            QCOMPARE(std::get<QByteArray>(taking.outcome()), portal_->picture);
            QVERIFY(!QFile::exists(portal_->file));
            return;
        }
        const auto* failed = std::get_if<AreaSelection::Failed>(&taking.outcome());
        QVERIFY(failed);
        QVERIFY2(failed->reason.contains(reason), qPrintable(failed->reason));
        QVERIFY2(failed->reason.contains(portal_->file + " was left in place"),
                 qPrintable(failed->reason));
        // Where it was, as it was.
        QCOMPARE(contents(portal_->file), before);
        const struct stat stampsAfter = statOf(portal_->file);
        QCOMPARE(stampsAfter.st_ino, stampsBefore.st_ino);
        QCOMPARE(stampsAfter.st_mtim.tv_nsec, stampsBefore.st_mtim.tv_nsec);
        QCOMPARE(stampsAfter.st_ctim.tv_nsec, stampsBefore.st_ctim.tv_nsec);
    }

    void anUnansweredRequestIsWithdrawn() {
        // A portal that never answers: the request is closed at the portal once the time-out
        // has passed, and the snap fails saying so.
        PortalScreenshot shot(bus_->connect("program"), std::chrono::milliseconds(400));
        portal_->hold = true;
        Taking taking(shot, false);
        QTRY_COMPARE_WITH_TIMEOUT(portal_->requests.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(taking.done(), 10000);
        const auto* failed = std::get_if<AreaSelection::Failed>(&taking.outcome());
        QVERIFY(failed);
        QCOMPARE(failed->reason,
                 QStringLiteral("the desktop's screenshot portal gave no answer in a second"));
        const QString path =
            PortalRules::requestPath(bus_->connect("program").baseService(),
                                     portal_->requests[0].value("handle_token").toString());
        QTRY_COMPARE_WITH_TIMEOUT(portal_->closed, QStringList{path}, 5000);
    }

    void answers_data() {
        QTest::addColumn<uint>("response");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("cancelled by the user") << 1u << "cancelled";
        QTest::newRow("the desktop's tool failed") << 2u << "failed";
    }
    void answers() {
        QFETCH(uint, response);
        QFETCH(QString, outcome);
        PortalScreenshot shot(bus_->connect("program"));
        portal_->response = response;
        Taking taking(shot, true);
        QTRY_VERIFY_WITH_TIMEOUT(taking.done(), 10000);
        QCOMPARE(portal_->requests[0].value("interactive").toBool(), true);
        if (outcome == u"cancelled")
            QVERIFY(std::holds_alternative<AreaSelection::Cancelled>(taking.outcome()));
        else
            QVERIFY(std::holds_alternative<AreaSelection::Failed>(taking.outcome()));
    }

    void onlyThePortalAnswers() {
        PortalScreenshot shot(bus_->connect("program"));
        portal_->hold = true;
        portal_->picture = picture("PNG");
        Taking taking(shot, false);
        QTRY_COMPARE_WITH_TIMEOUT(portal_->requests.size(), 1, 10000);
        const QString path =
            PortalRules::requestPath(bus_->connect("program").baseService(),
                                     portal_->requests[0].value("handle_token").toString());
        // Another program names a file of its own choosing: not taken.
        QFile planted(dir_.filePath("planted.png"));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write(picture("PNG"));
        planted.close();
        test::FakeScreenshotPortal::spoof(bus_->connect("spoofer"), path, 0,
                                          {{"uri", "file://" + planted.fileName()}});
        QTest::qWait(300);
        QVERIFY(!taking.done());
        QVERIFY(planted.exists());

        // The user leaves: the request is withdrawn at the portal.
        taking.abandon = true;
        QTRY_VERIFY_WITH_TIMEOUT(taking.done(), 10000);
        QVERIFY(std::holds_alternative<AreaSelection::Cancelled>(taking.outcome()));
        QTRY_COMPARE_WITH_TIMEOUT(portal_->closed, QStringList{path}, 5000);
    }

    void withoutAPortal() {
        portal_.reset();
        PortalScreenshot shot(bus_->connect("program"));
        QVERIFY(shot.unavailableReason().has_value());
        Taking taking(shot, false);
        QTRY_VERIFY_WITH_TIMEOUT(taking.done(), 30000);
        QVERIFY(std::holds_alternative<AreaSelection::Failed>(taking.outcome()));
    }

    void watchingFollowsThePortal() {
        // Told without blocking, and again whenever the portal leaves or comes back.
        PortalScreenshot shot(bus_->connect("program"));
        QList<std::optional<QString>> told;
        shot.watch([&told](const std::optional<QString>& reason) { told << reason; });
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 10000);
        QCOMPARE(told.last(), std::nullopt);

        portal_.reset();
        QTRY_VERIFY_WITH_TIMEOUT(told.size() >= 2 && told.last().has_value(), 10000);
        QVERIFY(told.last()->contains("screenshot portal"));

        portal_ = std::make_unique<test::FakeScreenshotPortal>(bus_->connect("portal"));
        QTRY_VERIFY_WITH_TIMEOUT(!told.last().has_value(), 10000);
    }

    void whatIsReadOfTheFile() {
        const std::chrono::nanoseconds asked = wallClock();
        // Another picture format comes back as PNG; the file goes.
        const QString jpeg = dir_.filePath("shot.jpg");
        QFile out(jpeg);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(picture("JPEG"));
        out.close();
        const auto converted = PortalScreenshot::takeShot(jpeg, asked);
        QVERIFY(QImage::fromData(std::get<QByteArray>(converted), "PNG").size() == QSize(64, 48));
        QVERIFY(!QFile::exists(jpeg));

        // A link is not followed, and what it points at stays.
        const QString target = dir_.filePath("target.png");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(picture("PNG"));
        file.close();
        const QString link = dir_.filePath("link.png");
        QVERIFY(QFile::link(target, link));
        QVERIFY(std::holds_alternative<QString>(PortalScreenshot::takeShot(link, asked)));
        QVERIFY(QFile::exists(target));

        // A pipe is not read (nor waited on).
        const QString fifo = dir_.filePath("fifo.png");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(std::holds_alternative<QString>(PortalScreenshot::takeShot(fifo, asked)));

        // Not a picture: left where it is.
        const QString text = dir_.filePath("text.png");
        QFile words(text);
        QVERIFY(words.open(QIODevice::WriteOnly));
        words.write("not a picture");
        words.close();
        QVERIFY(std::holds_alternative<QString>(PortalScreenshot::takeShot(text, asked)));
        QCOMPARE(contents(text), QByteArray("not a picture"));
    }

    void anotherUsersFileIsLeftAlone() {
        if (::getuid() != 0) QSKIP("only root can give a file to another user");
        const QString path = dir_.filePath("theirs.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(picture("PNG"));
        file.close();
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        const auto taken = PortalScreenshot::takeShot(path, std::chrono::nanoseconds(0));
        QVERIFY(std::holds_alternative<QString>(taken));
        QVERIFY(std::get<QString>(taken).contains(QStringLiteral("another user")));
        QVERIFY(QFile::exists(path));
    }

private:
    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<test::FakeScreenshotPortal> portal_;
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestPortalScreenshot)
#include "TestPortalScreenshot.moc"
