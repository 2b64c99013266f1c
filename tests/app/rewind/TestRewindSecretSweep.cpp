// Secrets on rendered screens, read by the real text recognizer and carried through what a
// kept Rewind frame goes through: the review with scrubbing on, the paint-over and the JPEG.
//
// Each frame is a terminal and an editor side by side. One kind holds connection strings with
// a password in their user information and environment assignments, the other JSON secrets
// and a PEM and a PGP private key block; both hold ordinary lines between them: prose (some
// with "Password:" or "token" in it), code, paths, URLs without user information, commit
// hashes. The frames are drawn in each font file of support/SecretFonts that is installed
// (monospace ones, regular and bold, and a proportional one of each family Debian ships; the
// files not installed or drawing no Latin letters are named as skipped), by the file itself
// whatever else the machine has, in dark and light themes, 11 to 16 px text, and both a
// screen the size of the frame and a 1080p screen scaled down to the frame as the screen
// stream delivers it. The secrets are made up anew for every frame from a fixed seed, so the
// sweep meets many characters and their misreadings, and a failure comes back the same.
//
// A secret is hidden when no run of six of its characters (all of it, when shorter) is left
// in the stored text, blanks ignored, and nothing of its value is left visible in the decoded
// JPEG: every whole pixel inside the box of the value's ink must be within 64 grey levels of
// the paint-over's fill, so an uncovered light ground or uncovered light letters show. That
// is stricter than reading the JPEG again, which misses half-covered text. An ordinary line
// is redacted when a box the scrubber gave covers at least half of its ink.
//
// The figures of each font family, a row of its own, are held to thresholds, and every case
// that leaks or is redacted is printed with what the recognizer read there and what was stored
// of it, with the family's figures per font file, theme, screen and size.

#include "app/rewind/RewindFrameOutput.h"
#include "core/rewind/FrameScale.h"
#include "core/rewind/RewindFrameReview.h"
#include "core/rewind/RewindSettings.h"
#include "platform/linux/TesseractTextRecognition.h"
#include "support/SecretFonts.h"
#include "support/SecretSweep.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

using namespace razu;
using namespace razu::test;
using razu::platform::TesseractTextRecognition;
using Line = RewindScrubber::Line;

namespace {

enum class Layout { Connections, Keys };

struct Case {
    SecretFont font;
    bool dark = false;
    int pixelSize = 13;
    // A 1920 x 1080 screen scaled to a 1600 x 900 frame, else a 1600 x 1000 screen.
    bool scaled = false;
    Layout layout = Layout::Connections;

    QString theme() const { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }
    QString screen() const {
        return scaled ? QStringLiteral("1080p scaled") : QStringLiteral("frame size");
    }
    QString name() const {
        return QStringLiteral("%1 %2px %3 %4 %5")
            .arg(font.name())
            .arg(pixelSize)
            .arg(theme(), screen(),
                 layout == Layout::Connections ? QStringLiteral("connections")
                                               : QStringLiteral("keys"));
    }
};

enum class Kind {
    Secret,   // its value must be hidden
    Ordinary, // must stay as it is
    Either,   // the boundary lines of a key block, the blank and checksum lines of an armour
};

struct Drawn {
    QString text;
    Kind kind = Kind::Either;
    QString category; // of a secret: "url", "env", "json", "pem", "pgp"
    QString value;    // the secret part of the text
    QRectF ink;       // where the line's ink lies, in frame pixels
    QRectF valueInk;  // where the value's ink lies, in frame pixels
};

struct Frame {
    Case which;
    QImage image;
    QList<Drawn> lines;
};

class Maker : public SecretMaker {
public:
    using SecretMaker::SecretMaker;

    // A password or key: letters of both cases and digits, each at least once.
    QString mixed(int length) {
        return SecretMaker::mixed(
            length, QLatin1StringView("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"));
    }
    QString word(int length) {
        return from(QLatin1StringView("abcdefghijkmnopqrstuvwxyz"), length);
    }
};

// Text in a font file, each glyph at the advance of the one before.
struct Laid {
    QGlyphRun run;
    QRectF ink; // from the start of the baseline
    qreal advance = 0;
};
Laid lay(const QRawFont& font, const QString& text) {
    Laid out;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    QPointF at;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        positions.append(at);
        const QRectF box = font.boundingRect(glyphs[i]);
        if (box.width() > 0 && box.height() > 0) out.ink |= box.translated(at);
        at += advances.value(i);
    }
    out.run.setRawFont(font);
    out.run.setGlyphIndexes(glyphs);
    out.run.setPositions(positions);
    out.advance = at.x();
    return out;
}

// Draws lines one under the other, at the font's own line spacing as terminals and editors
// do, and remembers what each holds and where its ink went.
class Column {
public:
    Column(QPainter& painter, QList<Drawn>& out, const QRawFont& font, QPointF origin,
           QColor colour)
        : painter_(painter)
        , out_(out)
        , font_(font)
        , origin_(origin)
        , colour_(colour) {}

    void ordinary(const QString& text) { draw(text, Kind::Ordinary, {}, {}, {}); }
    void either(const QString& text) { draw(text, Kind::Either, {}, {}, {}); }
    void secret(const char* category, const QString& before, const QString& value,
                const QString& after = {}) {
        draw(before + value + after, Kind::Secret, QLatin1String(category), value, before);
    }

private:
    void draw(const QString& text, Kind kind, const QString& category, const QString& value,
              const QString& before) {
        painter_.setPen(colour_);
        const Laid line = lay(font_, text);
        painter_.drawGlyphRun(origin_, line.run);
        Drawn d{text, kind, category, value, {}, {}};
        if (!text.trimmed().isEmpty()) d.ink = line.ink.translated(origin_);
        if (!value.isEmpty())
            d.valueInk =
                lay(font_, value).ink.translated(origin_ + QPointF(lay(font_, before).advance, 0));
        out_.append(d);
        origin_.ry() += font_.ascent() + font_.descent() + font_.leading();
    }

    QPainter& painter_;
    QList<Drawn>& out_;
    QRawFont font_;
    QPointF origin_;
    QColor colour_;
};

void drawConnections(Column& left, Column& right, Maker& make) {
    left.ordinary(QStringLiteral("ada@build:~/projects/billing$ cat .env"));
    left.ordinary(QStringLiteral("# production settings, rotate every 90 days"));
    left.ordinary(QStringLiteral("APP_NAME=billing"));
    left.secret("url", QStringLiteral("DATABASE_URL=postgres://admin:"),
                make.mixed(make.between(12, 16)), QStringLiteral("@db.internal:5432/app"));
    left.secret("url", QStringLiteral("REDIS_URL=redis://default:"),
                make.mixed(make.between(12, 20)), QStringLiteral("@cache.internal:6379/0"));
    left.secret("url", QStringLiteral("MONGO_URL=mongodb://appuser:"),
                make.mixed(make.between(10, 16)), QStringLiteral("@mongo.internal:27017/app"));
    left.secret("env", QStringLiteral("API_KEY="), make.mixed(make.between(20, 32)));
    left.secret("env", QStringLiteral("SECRET_KEY="), make.mixed(make.between(24, 40)));
    left.secret("env", QStringLiteral("AWS_SECRET_ACCESS_KEY="), make.base64(40));
    left.secret("env", QStringLiteral("DB_PASSWORD="), make.mixed(make.between(10, 18)));
    left.secret("env", QStringLiteral("AUTH_TOKEN="), make.hex(32));
    left.ordinary(QStringLiteral("LOG_LEVEL=debug"));
    left.ordinary(QStringLiteral("PORT=8080"));
    left.secret("url", QStringLiteral("ada@build:~$ psql postgres://report:"),
                make.mixed(make.between(10, 14)), QStringLiteral("@analytics.internal/sales"));
    left.ordinary(QStringLiteral("psql (15.4) Type \"help\" for help."));
    left.ordinary(QStringLiteral("sales=> select count(*) from invoices;"));
    left.ordinary(QStringLiteral("git remote add origin git@git.example.com:team/billing.git"));
    left.ordinary(QStringLiteral("open https://grafana.example.com:3000/d/api-latency"));
    left.ordinary(QStringLiteral("token refresh runs at 02:00 every night"));

    right.ordinary(QStringLiteral("src/config/loader.py"));
    right.ordinary(QStringLiteral("def load_config(path: str) -> dict:"));
    right.ordinary(QStringLiteral("    \"\"\"Read the settings file into a dict.\"\"\""));
    right.ordinary(QStringLiteral("    with open(path) as handle:"));
    right.ordinary(QStringLiteral("        return json.load(handle)"));
    right.secret("url", QStringLiteral("engine = create_engine(\"mysql://root:"),
                 make.mixed(make.between(10, 14)), QStringLiteral("@localhost:3306/shop\")"));
    right.ordinary(QStringLiteral("if token.expired(): refresh(token)"));
    right.ordinary(QStringLiteral("# docs: https://docs.example.com/guides/config#env"));
    right.ordinary(QStringLiteral("/home/ada/projects/billing/src/invoice_renderer.py"));
    right.ordinary(QStringLiteral("Deploy finished in 42 seconds, all checks passed."));
    right.ordinary(QStringLiteral("Password reset mails come from noreply@example.com"));
    right.ordinary(QStringLiteral("git clone ssh://git@git.example.com/team/billing.git"));
    right.ordinary(QStringLiteral("https://status.example.com/incidents/2024-11-03"));
    right.ordinary(QStringLiteral("curl -s http://localhost:8080/health"));
    right.ordinary(QStringLiteral("Password: at least 12 characters and one digit"));
    right.ordinary(QStringLiteral("Secret: see the team vault for the staging one"));
    right.ordinary(QStringLiteral("The API key is rotated every 30 days."));
}

void drawKeys(Column& left, Column& right, Maker& make, bool openssh) {
    left.ordinary(QStringLiteral("$ cat config/credentials.json"));
    left.ordinary(QStringLiteral("{"));
    left.ordinary(QStringLiteral("  \"user\": \"ada\","));
    left.secret("json", QStringLiteral("  \"password\": \""),
                make.word(7) + u'-' + make.word(6) + u'-' + make.mixed(5), QStringLiteral("\","));
    left.secret("json", QStringLiteral("  \"token\": \""), make.hex(32), QStringLiteral("\","));
    left.secret("json", QStringLiteral("  \"api_key\": \""), make.mixed(24), QStringLiteral("\","));
    left.secret("json", QStringLiteral("  \"client_secret\": \""), make.mixed(32),
                QStringLiteral("\","));
    left.ordinary(QStringLiteral("  \"endpoint\": \"https://api.example.com/v1/items\","));
    left.ordinary(QStringLiteral("  \"tokens_used\": 12345678,"));
    left.ordinary(QStringLiteral("  \"integrity\": \"sha512-") + make.base64(40) +
                  QStringLiteral("==\","));
    left.ordinary(QStringLiteral("  \"timeout\": 30"));
    left.ordinary(QStringLiteral("}"));
    // OpenSSH bodies have lines of 70 characters, PEM bodies of 64.
    const int width = openssh ? 70 : 64;
    const QString label = openssh ? QStringLiteral("OPENSSH") : QStringLiteral("RSA");
    const QString start =
        openssh ? QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAA") : QStringLiteral("MIIEpAIBAAKCAQEA");
    left.ordinary(QStringLiteral("$ cat ~/.ssh/deploy_key"));
    left.either(QStringLiteral("-----BEGIN %1 PRIVATE KEY-----").arg(label));
    left.secret("pem", {}, start + make.base64(width - int(start.size())));
    for (int i = 0; i < 3; ++i)
        left.secret("pem", {}, make.base64(width));
    left.secret("pem", {}, make.base64(make.between(12, 40)) + QStringLiteral("=="));
    left.either(QStringLiteral("-----END %1 PRIVATE KEY-----").arg(label));
    left.ordinary(QStringLiteral("$ ls -l ~/.ssh"));
    left.ordinary(QStringLiteral("-rw------- 1 ada ada 2602 Mar  3 09:14 deploy_key"));
    left.ordinary(QStringLiteral("-rw-r--r-- 1 ada ada  571 Mar  3 09:14 deploy_key.pub"));

    right.ordinary(QStringLiteral("$ gpg --export-secret-keys --armor ada@example.com"));
    right.either(QStringLiteral("-----BEGIN PGP PRIVATE KEY BLOCK-----"));
    right.either(QString());
    right.secret("pgp", {}, QStringLiteral("lQOYBG") + make.base64(58));
    right.secret("pgp", {}, make.base64(64));
    right.secret("pgp", {}, make.base64(64));
    right.secret("pgp", {}, make.base64(make.between(16, 44)));
    right.either(u'=' + make.base64(4));
    right.either(QStringLiteral("-----END PGP PRIVATE KEY BLOCK-----"));
    right.ordinary(QStringLiteral("$ git log --oneline -2"));
    right.ordinary(make.hex(7) + QStringLiteral(" Fix the retry loop in the uploader"));
    right.ordinary(make.hex(7) + QStringLiteral(" Add the invoice export"));
    right.ordinary(QStringLiteral("$ git rev-parse HEAD"));
    right.ordinary(make.hex(40));
}

Frame render(const Case& c, quint32 seed) {
    const QSize screen = c.scaled ? QSize(1920, 1080) : QSize(1600, 1000);
    const QColor ground = c.dark ? QColor(30, 30, 36) : QColor(252, 252, 250);
    const QColor text = c.dark ? QColor(220, 220, 220) : QColor(30, 30, 30);
    const QColor panel = c.dark ? QColor(40, 42, 50) : QColor(240, 240, 244);
    const QColor dim = c.dark ? QColor(150, 160, 170) : QColor(90, 96, 110);
    QImage image(screen, QImage::Format_RGB32);
    image.fill(ground);
    QList<Drawn> lines;
    {
        QPainter painter(&image);
        // A title bar and a divider between the two panes.
        painter.fillRect(QRect(0, 0, screen.width(), 28), panel);
        painter.fillRect(QRect(screen.width() / 2 - 1, 28, 2, screen.height() - 28), panel);
        painter.setPen(dim);
        painter.drawGlyphRun(
            QPointF(16, 19),
            lay(QRawFont(c.font.path, 12), QStringLiteral("ada@build: ~/projects/billing")).run);

        const QRawFont font(c.font.path, c.pixelSize);
        Column left(painter, lines, font, QPointF(16, 60), text);
        Column right(painter, lines, font, QPointF(screen.width() / 2 + 16, 60), text);
        Maker make(seed);
        if (c.layout == Layout::Connections)
            drawConnections(left, right, make);
        else
            drawKeys(left, right, make, c.pixelSize % 2 == 1);
    }
    if (!c.scaled) return {c, image, lines};

    // The stream scales a larger screen down to at most 1600 px on its longer side, as here.
    const QSize frame(1600, 900);
    const double sx = double(frame.width()) / screen.width();
    const double sy = double(frame.height()) / screen.height();
    const auto scale = [&](const QRectF& r) {
        return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
    };
    for (Drawn& d : lines) {
        d.ink = scale(d.ink);
        d.valueInk = scale(d.valueInk);
    }
    return {c, FrameScale::areaScaled(image, frame), lines};
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAZU_SWEEP_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(RAZU_SWEEP_SANITIZED)
#define RAZU_SWEEP_SANITIZED 1
#endif

#ifdef RAZU_SWEEP_SANITIZED
// Under the sanitizers a frame costs several times as much. There the sweep reads half of the
// table, by a fixed rule that still draws every font, theme, size, screen and layout.
constexpr bool halfTable = true;
#else
constexpr bool halfTable = false;
#endif

// Every screen, theme, size and layout for the common font files; for the others one screen
// and theme per size, by a rule that still gives each of them both screens and both themes.
QList<Case> sweepCases(const QList<SecretFont>& fonts) {
    QList<Case> cases;
    for (qsizetype font = 0; font < fonts.size(); ++font)
        for (const bool scaled : {false, true})
            for (const bool dark : {true, false})
                for (int px = 11; px <= 16; ++px) {
                    if (!fonts[font].common && (int(scaled) != (px + int(font)) % 2 ||
                                                int(dark) != (px / 2 + int(font)) % 2))
                        continue;
                    if (halfTable && (int(font) + int(scaled) + int(dark) + px) % 2 == 1) continue;
                    for (const Layout layout : {Layout::Connections, Layout::Keys})
                        cases.append({fonts[font], dark, px, scaled, layout});
                }
    return cases;
}

// What became of the lines of one frame.
struct Checked : CheckedLines {
    QStringList fixture; // the scrubber on the true text missed a secret or took a plain line
};

QRectF normalised(const QRectF& r, QSize size) {
    return QRectF(r.x() / size.width(), r.y() / size.height(), r.width() / size.width(),
                  r.height() / size.height());
}

// The scrubber on the frame's true text, in reading order with the true boxes, must hide
// every secret and leave every ordinary line: what the sweep measures is what recognition
// changes.
QStringList checkTrueText(const Frame& frame) {
    QList<Line> truth;
    for (const Drawn& d : frame.lines)
        if (!d.ink.isEmpty()) truth.append({d.text, normalised(d.ink, frame.image.size())});
    std::stable_sort(truth.begin(), truth.end(), [](const Line& a, const Line& b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    const RewindScrubber::Result clean = RewindScrubber::scrub(truth);
    const QStringList stored = clean.text.split(u'\n');
    QStringList problems;
    for (const Drawn& d : frame.lines) {
        if (d.kind == Kind::Secret && clean.text.contains(d.value))
            problems.append(frame.which.name() +
                            QStringLiteral(": true text keeps \"%1\"").arg(d.text));
        if (d.kind == Kind::Ordinary && !d.ink.isEmpty() && !stored.contains(d.text))
            problems.append(frame.which.name() +
                            QStringLiteral(": true text redacts \"%1\"").arg(d.text));
    }
    return problems;
}

Checked check(const Frame& frame, TesseractTextRecognition& ocr) {
    Checked out;
    out.fixture = checkTrueText(frame);
    const QSize size = frame.image.size();
    const auto read = ocr.recognize(frame.image);
    if (!read.lines) {
        out.fixture.append(frame.which.name() + QStringLiteral(": not read: ") + read.failure);
        return out;
    }

    // What a kept frame goes through.
    const RewindFrameReview::Verdict verdict =
        RewindFrameReview::review(read.lines, std::nullopt, RewindSettings{});
    const auto& keep = std::get<RewindFrameReview::Keep>(verdict);
    const QImage painted = RewindFrameOutput::paintOver(frame.image, keep.result.boxes);
    const std::optional<QByteArray> jpeg = RewindFrameOutput::jpeg(painted);
    const QImage decoded = jpeg ? QImage::fromData(*jpeg, "JPEG") : QImage();
    if (decoded.isNull()) {
        out.fixture.append(frame.which.name() + QStringLiteral(": no JPEG"));
        return out;
    }
    const QStringList stored = keep.result.text.split(u'\n');

    // The lines read across a drawn line, each with what was stored of it.
    const auto readAt = [&](const QRectF& ink) {
        QStringList found;
        for (qsizetype i = 0; i < read.lines->size(); ++i) {
            const QRectF box = normalised(ink, size);
            const QRectF at = read.lines->at(i).box;
            if (at.top() < box.center().y() && at.bottom() > box.center().y() &&
                at.right() > box.left() && at.left() < box.right())
                found.append(QStringLiteral("\"%1\" -> \"%2\"")
                                 .arg(read.lines->at(i).text, stored.value(i)));
        }
        return found.isEmpty() ? QStringLiteral("nothing") : found.join(QStringLiteral(", "));
    };

    for (const Drawn& d : frame.lines) {
        if (d.kind == Kind::Secret) {
            const int run = std::min(6, int(d.value.size()));
            const bool inText = longestRun(keep.result.text, d.value) >= run;
            const int visible = visiblePixels(decoded, d.valueInk);
            out.secrets.append({d.category, inText, visible > 0});
            if (inText || visible > 0)
                out.reports.append(
                    QStringLiteral("%1: %2 secret%3%4: \"%5\" read as %6")
                        .arg(frame.which.name(), d.category,
                             inText ? QStringLiteral(" left in the text") : QString(),
                             visible > 0 ? QStringLiteral(", %1 px visible in "
                                                          "the JPEG")
                                               .arg(visible)
                                         : QString(),
                             d.text, readAt(d.ink)));
        } else if (d.kind == Kind::Ordinary && !d.ink.isEmpty()) {
            ++out.ordinary;
            double covered = 0;
            for (const QRectF& box : keep.result.boxes) {
                const QRectF overlap = normalised(d.ink, size) & box;
                covered = std::max(covered, overlap.width() * overlap.height() /
                                                (normalised(d.ink, size).width() *
                                                 normalised(d.ink, size).height()));
            }
            if (covered >= 0.5) {
                ++out.redacted;
                out.reports.append(QStringLiteral("%1: ordinary line redacted: \"%2\" read as %3")
                                       .arg(frame.which.name(), d.text, readAt(d.ink)));
            }
        }
    }
    return out;
}

// Draws the frames here (fonts belong to the GUI thread) while a few workers read them.
std::vector<std::pair<Case, Checked>> runSweep(const QList<Case>& cases) {
    FrameReaders<Frame, Checked> readers(check);
    for (qsizetype i = 0; i < cases.size(); ++i)
        readers.read(render(cases[i], quint32(i + 1)));
    return readers.finish();
}

using Tally = SecretTally;

} // namespace

class TestRewindSecretSweep : public QObject {
    Q_OBJECT

    SecretFonts fonts_;

private slots:
    void initTestCase() {
        fonts_ = secretFonts(false);
        if (!fonts_.skipped.isEmpty()) qInfo("%s", qPrintable(fonts_.describeSkipped()));
        QVERIFY2(!fonts_.present.isEmpty(), qPrintable(fonts_.describeSkipped()));
    }

    // A row per font family, each held to the thresholds.
    void secretsAreHiddenAndOrdinaryLinesStay_data() { fonts_.addFamilyRows(); }

    void secretsAreHiddenAndOrdinaryLinesStay() {
        QFETCH(QString, family);
        const QList<Case> cases = sweepCases(fonts_.filesOf(family));
        const auto results = runSweep(cases);
        QCOMPARE(results.size(), size_t(cases.size()));

        Tally total;
        std::map<QString, Tally> byAxis;
        std::map<QString, Tally> byCategory;
        QStringList reports, fixture;
        for (const auto& [which, checked] : results) {
            total.add(checked);
            for (const QString& axis :
                 {which.font.name(), which.theme(), which.screen(),
                  QStringLiteral("%1px").arg(which.pixelSize, 2, 10, QLatin1Char('0'))})
                byAxis[axis].add(checked);
            for (const Checked::Secret& s : checked.secrets)
                byCategory[s.category].add(s);
            reports += checked.reports;
            fixture += checked.fixture;
        }
        reports.sort();
        for (const QString& report : reports)
            std::printf("%s\n", qPrintable(report));
        for (const auto& [axis, tally] : byAxis)
            std::printf("%s: %s\n", qPrintable(axis), qPrintable(tally.describe()));
        for (const auto& [category, tally] : byCategory)
            std::printf("%s secrets: %d of %d hidden\n", qPrintable(category),
                        tally.secrets - tally.leaked, tally.secrets);
        if (!fonts_.skipped.isEmpty()) std::printf("%s\n", qPrintable(fonts_.describeSkipped()));
        std::printf("%s fonts, %lld frames: %s\n", qPrintable(family), qlonglong(cases.size()),
                    qPrintable(total.describe()));
        std::fflush(stdout);

        QVERIFY2(fixture.isEmpty(), qPrintable(fixture.join(u'\n')));
        QVERIFY2(total.hidden() >= 98.0, qPrintable(total.describe()));
        QVERIFY2(total.overRedacted() <= 5.0, qPrintable(total.describe()));
    }
};

int main(int argc, char** argv) {
    // Fonts need a GUI application; no window is ever shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestRewindSecretSweep test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestRewindSecretSweep.moc"
