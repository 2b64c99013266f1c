// The area, screen and clipboard snaps over fake screen look-ups, grabber, selection tool
// and calendar, handing their captures to a real upload client against the fake service:
// what each queues (kind, parts, context), what each tells the user when it cannot snap,
// and the toast once a capture has landed.

#include "app/shell/CaptureContextReader.h"
#include "app/shell/CaptureSnaps.h"
#include "core/service/OutboxPayload.h"
#include "core/shell/SnapRules.h"
#include "support/ClientFixture.h"
#include "support/FakeCaptureFacilities.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

const QByteArray uploadPath = "/api/v1/diary/razu";

QByteArray pngOf(QSize size, QColor colour = Qt::darkGreen) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

struct Toasted {
    QImage thumbnail;
    Landed landed;
};

} // namespace

class TestCaptureSnaps : public QObject {
    Q_OBJECT
private slots:
    void init() {
        f_ = std::make_unique<ClientFixture>();
        // The service holds every capture back, so that the outbox shows what was queued.
        f_->service.reply("POST", uploadPath, FakeReply::text(503, "busy"));
        f_->start();
        lookups_ = std::make_shared<FakeScreenLookups>();
        lookups_->set({QStringLiteral("Xmessage"), QStringLiteral("Quarterly plan"), std::nullopt});
        lookups_->displayList = {{11, QRect(0, 0, 1920, 1080), true},
                                 {22, QRect(1920, 0, 1280, 1024), false}};
        lookups_->focused = 22;
        grabber_ = std::make_shared<FakeScreenGrabber>();
        selector_ = std::make_shared<FakeAreaSelector>();
        calendar_ = std::make_shared<FakeCalendarStore>();
        const QDateTime now = f_->time.now();
        calendar_->setEvents(
            {CalendarEvent{QStringLiteral("Standup"), now.addSecs(-60), now.addSecs(600)}});
        reader_ = std::make_shared<CaptureContextReader>(
            CaptureContextReader::Dependencies{lookups_, calendar_, &f_->time});
        toasts_.clear();

        CaptureSnaps::Dependencies deps;
        deps.client = [this] { return f_->client; };
        deps.notifier = f_->notifier;
        deps.context = reader_;
        deps.lookups = lookups_;
        deps.grabber = grabber_;
        deps.selector = selector_;
        deps.defaults = f_->defaults.get();
        deps.toast = [this](const QImage& thumbnail, const Landed& landed, QScreen*) {
            toasts_.append({thumbnail, landed});
        };
        snaps_ = std::make_unique<CaptureSnaps>(std::move(deps));
    }
    void cleanup() {
        snaps_.reset();
        reader_.reset();
        f_.reset();
    }

    void areaSnapQueuesTheSelectionWithWhereItWasTaken_data() {
        QTest::addColumn<bool>("withEvent");
        QTest::newRow("calendar event off") << false;
        QTest::newRow("calendar event on") << true;
    }
    void areaSnapQueuesTheSelectionWithWhereItWasTaken() {
        QFETCH(bool, withEvent);
        if (withEvent) f_->defaults->set(QStringLiteral("captureCalendarEvent"), true);
        const QByteArray png = pngOf(QSize(160, 140));
        selector_->outcome = png;
        // The selection tool takes the focus: the context is the one from the key press.
        selector_->onSelect = [this] { lookups_->set({QStringLiteral("scrot"), {}, {}}); };

        snaps_->area();
        const QJsonObject payload = onlyPayload();
        QCOMPARE(payload.value("kind").toString(), QStringLiteral("area"));
        QJsonObject context{{"app", "Xmessage"}, {"window", "Quarterly plan"}};
        if (withEvent) context.insert("event", "Standup");
        QCOMPARE(payload.value("context").toObject(), context);

        const auto parts = uploadedParts();
        QCOMPARE(parts.size(), 3); // reference, context, image
        QCOMPARE(parts[2].contentType(), QByteArray("image/png"));
        QCOMPARE(parts[2].body, png);
        QVERIFY(f_->notes->lines().filter(QStringLiteral("problem")).isEmpty());
    }

    void aCancelledOrFailedSelectionQueuesNothing_data() {
        QTest::addColumn<AreaSelection::Outcome>("outcome");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("cancelled")
            << AreaSelection::Outcome(AreaSelection::Cancelled{}) << QStringList();
        QTest::newRow("refused")
            << AreaSelection::Outcome(
                   AreaSelection::Failed{QStringLiteral("scrot: couldn't grab pointer")})
            << QStringList{QStringLiteral(
                   "Brisquel — problem: screencapture failed: scrot: couldn't grab pointer")};
    }
    void aCancelledOrFailedSelectionQueuesNothing() {
        QFETCH(AreaSelection::Outcome, outcome);
        QFETCH(QStringList, told);
        selector_->outcome = outcome;
        snaps_->area();
        QTRY_COMPARE(selector_->calls.load(), 1);
        QTRY_COMPARE(f_->notes->lines(), told);
        QTest::qWait(100);
        QCOMPARE(payloads().size(), 0);
        QCOMPARE(f_->service.requestCount(), 0);
    }

    void anOpenSelectionEndsWithTheSnaps() {
        selector_->hold = true;
        snaps_->area();
        QTRY_COMPARE(selector_->calls.load(), 1);
        snaps_.reset();
        QCOMPARE(selector_->abandoned.load(), 1);
        QTest::qWait(100);
        QCOMPARE(payloads().size(), 0);
        QCOMPARE(f_->notes->lines(), QStringList());
    }

    void oneAreaOrScreenSnapAtATime() {
        selector_->hold = true;
        snaps_->area();
        QTRY_COMPARE(selector_->calls.load(), 1);
        QVERIFY(snaps_->busy());
        // The same snap again is the selection already open; the other one is refused, and
        // said so once.
        for (int i = 0; i < 20; ++i) {
            snaps_->area();
            snaps_->screen();
        }
        QTRY_COMPARE(f_->notes->lines(),
                     QStringList{QStringLiteral("Brisquel — problem: ") + SnapRules::busyText});
        QTest::qWait(100);
        QCOMPARE(selector_->calls.load(), 1);
        QVERIFY(grabber_->grabbed.isEmpty());

        // Once the selection has ended, the next snap runs.
        selector_->outcome = pngOf(QSize(40, 30));
        selector_->hold = false;
        QTRY_VERIFY(!snaps_->busy());
        snaps_->screen();
        QTRY_COMPARE(payloads().size(), 2);
        QCOMPARE(grabber_->grabbed.size(), 1);
        QCOMPARE(f_->notes->lines().filter(SnapRules::busyText).size(), 1);
    }

    void screenSnapTakesTheFocusedDisplay() {
        snaps_->screen();
        const QJsonObject payload = onlyPayload();
        QCOMPARE(payload.value("kind").toString(), QStringLiteral("screen"));
        QCOMPARE(payload.value("context").toObject(),
                 (QJsonObject{{"app", "Xmessage"}, {"window", "Quarterly plan"}}));
        QCOMPARE(grabber_->grabbed, QList<QRect>{QRect(1920, 0, 1280, 1024)});
        const auto parts = uploadedParts();
        QCOMPARE(QImage::fromData(parts.last().body, "PNG").size(), QSize(1280, 1024));
    }

    void screenSnapWithoutAPicture_data() {
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<QString>("told");
        QTest::newRow("nothing grabbed")
            << false
            << QStringLiteral("Screen capture produced nothing — grant Screen Recording to "
                              "Brisquel Vuze");
        QTest::newRow("no X11 session")
            << true
            << QStringLiteral("Screen snaps need an X11 session — this is a Wayland session");
    }
    void screenSnapWithoutAPicture() {
        QFETCH(bool, unavailable);
        QFETCH(QString, told);
        grabber_->nothing = true;
        if (unavailable)
            grabber_->unavailable =
                QStringLiteral("Screen snaps need an X11 session — this is a Wayland session");
        snaps_->screen();
        QTRY_COMPARE(f_->notes->lines(),
                     QStringList{QStringLiteral("Brisquel — problem: ") + told});
        QCOMPARE(payloads().size(), 0);
    }

    void clipboardSnap_data() {
        QTest::addColumn<QString>("content"); // image, both, text
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("partType");
        const QString todo = QStringLiteral("- milk\n- eggs\n[X] bread\n");
        const QString padded = QStringLiteral("\n\n  a thought \n\n");
        QTest::newRow("image") << "image" << QString() << "image";
        QTest::newRow("image and text: the image")
            << "both" << QStringLiteral("caption") << "image";
        QTest::newRow("todo list") << "text" << todo << "todo";
        QTest::newRow("text kept as it is") << "text" << padded << "text";
    }
    void clipboardSnap() {
        QFETCH(QString, content);
        QFETCH(QString, text);
        QFETCH(QString, partType);
        auto* mime = new QMimeData;
        if (content != u"text") {
            QImage image(QSize(64, 48), QImage::Format_RGB32);
            image.fill(Qt::red);
            mime->setImageData(image);
        }
        if (content != u"image") mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime);

        snaps_->clipboard();
        const QJsonObject payload = onlyPayload();
        QCOMPARE(payload.value("kind").toString(), QStringLiteral("clipboard"));
        // Not opted in: no context at all.
        QVERIFY(!payload.contains("context"));
        const QJsonArray parts = payload.value("parts").toArray();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].toObject().value("type").toString(), partType);
        if (partType == u"image") {
            QCOMPARE(parts[0].toObject().value("contentType").toString(),
                     QStringLiteral("image/png"));
            QCOMPARE(QImage::fromData(uploadedParts().last().body, "PNG").size(), QSize(64, 48));
        } else {
            QCOMPARE(parts[0].toObject().value("text").toString(), text);
        }
    }

    void clipboardWithNothingToSnap_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral(" \n\t\n ");
    }
    void clipboardWithNothingToSnap() {
        QFETCH(QString, text);
        if (text.isNull())
            QGuiApplication::clipboard()->clear();
        else
            QGuiApplication::clipboard()->setText(text);
        snaps_->clipboard();
        QCOMPARE(f_->notes->lines(),
                 QStringList{
                     QStringLiteral("Brisquel — problem: Clipboard has no image or text to snap")});
        QTest::qWait(100);
        QCOMPARE(payloads().size(), 0);
    }

    void clipboardCarriesTheContextWhenOptedIn() {
        f_->defaults->set(QStringLiteral("captureCalendarEvent"), true);
        QGuiApplication::clipboard()->setText(QStringLiteral("words"));
        snaps_->clipboard();
        // The main thread does not wait for the calendar: its first look-up is still out.
        QCOMPARE(onlyPayload().value("context").toObject(),
                 (QJsonObject{{"app", "Xmessage"}, {"window", "Quarterly plan"}}));
    }

    void aLandedSnapShowsTheToast() {
        QJsonArray cards{QJsonObject{{"id", 5}, {"kind", "text"}},
                         QJsonObject{{"id", 9}, {"kind", "media"}}};
        f_->service.reset();
        f_->service.reply("POST", uploadPath,
                          FakeReply::json(201, QJsonObject{{"title", "Monday"}, {"cards", cards}}));
        selector_->outcome = pngOf(QSize(800, 600));
        snaps_->area();
        QTRY_COMPARE(toasts_.size(), 1);
        QCOMPARE(toasts_[0].landed, (Landed{QStringLiteral("Monday"), 2, 9}));
        QVERIFY(!toasts_[0].thumbnail.isNull());
        QVERIFY(toasts_[0].thumbnail.width() <= 192 && toasts_[0].thumbnail.height() <= 120);

        QGuiApplication::clipboard()->setText(QStringLiteral("a note to self"));
        snaps_->clipboard();
        QTRY_COMPARE(toasts_.size(), 2);
        QVERIFY(toasts_[1].thumbnail.isNull());
        QVERIFY(f_->notes->lines().isEmpty());
    }

private:
    QList<QJsonObject> payloads() const {
        QList<QJsonObject> list;
        const QDir outbox(f_->outboxDir());
        for (const QString& item : outbox.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(outbox.filePath(item + QStringLiteral("/payload.json")));
            if (file.open(QIODevice::ReadOnly))
                list.append(QJsonDocument::fromJson(file.readAll()).object());
        }
        return list;
    }
    // The one capture queued (waiting in the outbox, since the service holds it back).
    QJsonObject onlyPayload() {
        [&] { QTRY_COMPARE(payloads().size(), 1); }();
        return payloads().value(0);
    }
    QList<MultipartPart> uploadedParts() {
        [&] { QTRY_VERIFY(f_->service.requestCount() >= 1); }();
        return splitMultipart(f_->service.requests("POST", uploadPath).first())
            .value_or(QList<MultipartPart>{});
    }

    std::unique_ptr<ClientFixture> f_;
    std::shared_ptr<FakeScreenLookups> lookups_;
    std::shared_ptr<FakeScreenGrabber> grabber_;
    std::shared_ptr<FakeAreaSelector> selector_;
    std::shared_ptr<FakeCalendarStore> calendar_;
    std::shared_ptr<CaptureContextReader> reader_;
    std::unique_ptr<CaptureSnaps> snaps_;
    QList<Toasted> toasts_;
};

QTEST_MAIN(TestCaptureSnaps)
#include "TestCaptureSnaps.moc"
