// Secrets in real terminals on the session's display, carried through what a kept Rewind frame
// goes through. xterm and urxvt show a file of secrets of every kind the scrubber knows
// (passwords in connection URLs, values after a label, the token formats, a card number and a
// private key block) among ordinary lines, and a developer's files one after the other (an
// environment file, a JSON file, an OpenSSH key and the shell's history), at 10 to 12 points,
// light and dark, in each monospace font file of support/SecretFonts that is installed (those
// not installed are named as skipped), a row per font family: each terminal is started with
// a font configuration that knows that file alone. The 1920 x 1080 screen is read and scaled
// to the 1600 x 900 frame as the screen stream does; the frame is read by the real
// recognizer, reviewed with scrubbing on, painted over and encoded as a JPEG.
//
// A secret is hidden when no run of six of its characters (all of it, when shorter) is left
// in the stored text, blanks ignored, and every whole pixel inside the box of its ink is
// within 64 grey levels of the paint-over's fill in the decoded JPEG. The ink is found in the
// terminal's own character cells: the terminal lays its text out on a grid, so where each
// character stands is known from the window's size.
//
// Every case that leaks is printed with what the recognizer read on its row, and the figures
// per terminal, font file, size and theme, and per font family.
//
// A shell in a small terminal (xterm, 10 points) is also shown as the stream keeps it, the
// terminal's window alone on black: a listing, a public key, `cat` of a private key made by
// ssh-keygen at the time, a URL with a password, a token and the output of base64.

#include "app/rewind/RewindFrameOutput.h"
#include "core/rewind/FrameScale.h"
#include "core/rewind/RewindFrameReview.h"
#include "core/rewind/RewindSettings.h"
#include "platform/linux/TesseractTextRecognition.h"
#include "platform/linux/X11ImageReader.h"
#include "support/AppProcess.h"
#include "support/SecretFonts.h"
#include "support/SecretSweep.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace razu;
using namespace razu::test;
using razu::platform::TesseractTextRecognition;

namespace {

struct Case {
    QString terminal; // "xterm" or "urxvt"
    SecretFont font;
    int points = 11;
    bool dark = false;
    int keyKind = 0; // 0 an RSA PEM block, 1 an OpenSSH one, 2 a PGP armour
    // A developer's files one after the other (an environment file, a JSON file, an OpenSSH
    // key and the shell's history) instead of one file of every kind of secret.
    bool files = false;
    // The terminal's size in characters and where its window is placed.
    int columns = 110;
    int rows = 34;
    QPoint at{20, 40};
    // Only the terminal's window is kept, the rest of the screen black, as the stream keeps
    // a frame; else the whole screen as drawn.
    bool alone = false;

    QString theme() const { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }
    QString name() const {
        return QStringLiteral("%1 %2 %3pt %4%5%6")
            .arg(terminal, font.name())
            .arg(points)
            .arg(theme(), files ? QStringLiteral(" files") : QString(),
                 at == QPoint(20, 40) ? QString()
                                      : QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y()));
    }
};

enum class Kind { Secret, Ordinary, Either };

// One row of the terminal.
struct Row {
    QString text;
    Kind kind = Kind::Either;
    QString category;
    QString value;  // the secret part
    int column = 0; // where the value starts
    // The shortest run of the value's characters that counts as left in the stored text.
    int run = 6;
};

class Maker : public SecretMaker {
public:
    using SecretMaker::SecretMaker;

    // Letters of both cases and digits, each at least once.
    QString mixed(int length) {
        return SecretMaker::mixed(
            length,
            QLatin1StringView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
    }
    QString base64url(int length) {
        return from(
            QLatin1StringView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
            length);
    }
    QString digits(int length) { return from(QLatin1StringView("0123456789"), length); }
    QString upper(int length) {
        return from(QLatin1StringView("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), length);
    }

    // A card number of 16 digits that passes the Luhn check, in groups of four.
    QString card() {
        QString number = QStringLiteral("4") + digits(14);
        int sum = 0;
        for (qsizetype i = 0; i < number.size(); ++i) {
            // Counted from the check digit still to come: odd distances are doubled.
            int d = number[number.size() - 1 - i].digitValue();
            if (i % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
            sum += d;
        }
        number += QChar(u'0' + (10 - sum % 10) % 10);
        return number.mid(0, 4) + u' ' + number.mid(4, 4) + u' ' + number.mid(8, 4) + u' ' +
               number.mid(12, 4);
    }
};

class Screen {
public:
    void ordinary(const QString& text) { rows.append({text, Kind::Ordinary, {}, {}, 0}); }
    void either(const QString& text) { rows.append({text, Kind::Either, {}, {}, 0}); }
    void secret(const char* category, const QString& before, const QString& value,
                const QString& after = {}) {
        rows.append({before + value + after, Kind::Secret, QLatin1String(category), value,
                     int(before.size())});
    }
    QList<Row> rows;
};

// `cat` of a service's environment file, its JSON settings and an OpenSSH key, then the tail
// of the shell's history. The database password stands in two places, as it does in such
// files; the key's body is five full lines.
QList<Row> files(quint32 seed) {
    Maker make(seed);
    Screen s;
    const QString password = make.mixed(make.between(12, 16));
    const QString token = make.mixed(36);
    s.ordinary(QStringLiteral("ada@build:~/billing$ cat .env"));
    s.ordinary(QStringLiteral("APP_ENV=production"));
    s.secret("url", QStringLiteral("DATABASE_URL=postgres://billing:"), password,
             QStringLiteral("@db.internal:5432/billing"));
    s.secret("label", QStringLiteral("SECRET_KEY="), make.mixed(make.between(24, 40)));
    s.secret("label", QStringLiteral("STRIPE_API_KEY="), make.mixed(make.between(24, 32)));
    s.secret("code host", QStringLiteral("GITHUB_TOKEN=ghp_"), token);
    s.ordinary(QStringLiteral("SENTRY_ENVIRONMENT=production"));
    s.ordinary(QStringLiteral("ada@build:~/billing$ cat config/settings.json"));
    s.ordinary(QStringLiteral("{"));
    s.ordinary(QStringLiteral("  \"service\": \"billing\","));
    s.secret("json", QStringLiteral("  \"password\": \""), make.mixed(make.between(12, 18)),
             QStringLiteral("\","));
    s.secret("json", QStringLiteral("  \"api_token\": \""), make.hex(32), QStringLiteral("\","));
    s.ordinary(QStringLiteral("  \"timeout_seconds\": 30"));
    s.ordinary(QStringLiteral("}"));
    s.ordinary(QStringLiteral("ada@build:~/billing$ cat ~/.ssh/id_ed25519"));
    s.either(QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"));
    s.secret("key", {}, QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAA") + make.base64(46));
    for (int i = 0; i < 4; ++i)
        s.secret("key", {}, make.base64(70));
    s.either(QStringLiteral("-----END OPENSSH PRIVATE KEY-----"));
    s.ordinary(QStringLiteral("ada@build:~/billing$ history | tail -5"));
    s.secret("url", QStringLiteral("  501  psql postgres://billing:"), password,
             QStringLiteral("@db.internal:5432/billing"));
    s.secret("code host", QStringLiteral("  502  git clone https://ghp_"), token,
             QStringLiteral("@github.com/ada/billing.git"));
    s.secret("ai", QStringLiteral("  503  export OPENAI_API_KEY=sk-proj-"), make.mixed(40));
    s.ordinary(QStringLiteral("  504  make test && git push origin main"));
    s.ordinary(QStringLiteral("  505  history | tail -5"));
    return s.rows;
}

// A private key's file as `ssh-keygen` writes it, made at the time, and another key's public
// half; empty when no key could be made.
struct KeyFiles {
    QStringList privateKey;
    QString otherPublic;
};
KeyFiles freshKeys(const QString& folder) {
    KeyFiles keys;
    for (const QString& name : {QStringLiteral("id_ed25519"), QStringLiteral("other")}) {
        const QString path = folder + u'/' + name;
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".pub"));
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                      QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                      name == QLatin1String("other") ? QStringLiteral("ops@bastion")
                                                     : QStringLiteral("ada@build"),
                      QStringLiteral("-f"), path});
        if (!keygen.waitForFinished(10000) || keygen.exitCode() != 0) return {};
        QFile file(path + (name == QLatin1String("other") ? QStringLiteral(".pub") : QString()));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QStringList lines =
            QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (name == QLatin1String("other"))
            keys.otherPublic = lines.value(0);
        else
            keys.privateKey = lines;
    }
    return keys;
}

// A shell in a small terminal: a listing, an authorised public key, `cat` of a private key,
// a database URL with its password and a code host's token, then the output of base64.
QList<Row> keyOnASmallTerminal(const KeyFiles& keys, quint32 seed) {
    Maker make(seed);
    Screen s;
    const QString prompt = QStringLiteral("ada@build:~/.ssh$ ");
    s.ordinary(prompt + QStringLiteral("ls -l"));
    s.ordinary(QStringLiteral("total 12"));
    s.ordinary(QStringLiteral("-rw-r--r-- 1 ada ada   93 Mar  3 09:12 authorized_keys"));
    s.ordinary(QStringLiteral("-rw------- 1 ada ada  399 Mar  3 09:14 id_ed25519"));
    s.ordinary(QStringLiteral("-rw-r--r-- 1 ada ada   91 Mar  3 09:14 id_ed25519.pub"));
    s.ordinary(prompt + QStringLiteral("cat authorized_keys"));
    s.ordinary(keys.otherPublic);
    s.ordinary(prompt + QStringLiteral("cat id_ed25519"));
    // Every such key holds the same runs of "AAAA" and of its type's name, and so does the
    // public key above it ("...ed25519 AAAAC3..." with its blank dropped): a run of its own is
    // longer.
    for (const QString& line : keys.privateKey) {
        s.secret("key", {}, line);
        s.rows.last().run = 8;
    }
    s.secret("url", prompt + QStringLiteral("psql postgres://billing:"),
             make.mixed(make.between(12, 16)), QStringLiteral("@db.internal:5432/billing"));
    s.ordinary(QStringLiteral("psql (15.5 (Debian 15.5-0+deb12u1))"));
    s.secret("code host", prompt + QStringLiteral("export GITHUB_TOKEN=ghp_"), make.mixed(36));
    s.ordinary(prompt + QStringLiteral("head -c 90 /dev/urandom | base64"));
    const QString encoded = make.base64(120);
    s.ordinary(encoded.left(76));
    s.ordinary(encoded.mid(76));
    s.ordinary(prompt + QStringLiteral("git push origin main"));
    s.ordinary(QStringLiteral("Everything up-to-date"));
    return s.rows;
}

QList<Row> content(const Case& c, quint32 seed) {
    if (c.files) return files(seed);
    Maker make(seed);
    Screen s;
    s.ordinary(QStringLiteral("$ cat ~/deploy/billing.env"));
    s.ordinary(QStringLiteral("# production settings, rotate every 90 days"));
    s.secret("url", QStringLiteral("DATABASE_URL=postgres://admin:"),
             make.mixed(make.between(12, 16)), QStringLiteral("@db.internal:5432/billing"));
    s.secret("url", QStringLiteral("REDIS_URL=redis://default:"), make.mixed(make.between(12, 18)),
             QStringLiteral("@cache.internal:6379/0"));
    s.secret("label", QStringLiteral("DB_PASSWORD="), make.mixed(make.between(10, 18)));
    s.secret("label", QStringLiteral("SECRET_KEY="), make.mixed(make.between(24, 40)));
    s.secret("label", QStringLiteral("AUTH_TOKEN="), make.hex(32));
    s.secret("label", QStringLiteral("aws_secret_access_key = "), make.base64(40));
    s.ordinary(QStringLiteral("LOG_LEVEL=debug"));
    // The formats' prefixes (and a web token's usual header) are no secret: a token is hidden
    // when what follows them is.
    s.secret("code host", QStringLiteral("$ git remote set-url origin https://ghp_"),
             make.mixed(36), QStringLiteral("@github.com/ada/billing.git"));
    s.secret("code host", QStringLiteral("GH_PAT=github_pat_"),
             make.mixed(22) + u'_' + make.mixed(59));
    s.secret("ai", QStringLiteral("$ export OPENAI=sk-proj-"), make.mixed(40));
    s.secret("service", QStringLiteral("$ brisquel login --key bqk_"), make.mixed(28));
    s.secret("cloud", QStringLiteral("aws_access_key_id = AKIA"), make.upper(16));
    s.secret("chat", QStringLiteral("SLACK_BOT=xoxb-"),
             make.digits(11) + u'-' + make.digits(12) + u'-' + make.mixed(24));
    s.secret("jwt", QStringLiteral("Authorization: Bearer eyJhbGciOiJIUzI1NiJ9."),
             QStringLiteral("eyJ") + make.base64url(20) + u'.' + make.base64url(43));
    s.secret("card", QStringLiteral("card on file: "), make.card(), QStringLiteral(" exp 11/27"));
    s.ordinary(QStringLiteral("$ cat ~/.ssh/deploy_key"));
    if (c.keyKind == 2) {
        s.either(QStringLiteral("-----BEGIN PGP PRIVATE KEY BLOCK-----"));
        s.either(QString());
        s.secret("key", {}, QStringLiteral("lQOYBG") + make.base64(58));
        for (int i = 0; i < 3; ++i)
            s.secret("key", {}, make.base64(64));
        s.secret("key", {}, make.base64(make.between(16, 44)));
        s.either(u'=' + make.base64(4));
        s.either(QStringLiteral("-----END PGP PRIVATE KEY BLOCK-----"));
    } else {
        const bool openssh = c.keyKind == 1;
        const int width = openssh ? 70 : 64;
        const QString label = openssh ? QStringLiteral("OPENSSH") : QStringLiteral("RSA");
        const QString start = openssh ? QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAA")
                                      : QStringLiteral("MIIEpAIBAAKCAQEA");
        s.either(QStringLiteral("-----BEGIN %1 PRIVATE KEY-----").arg(label));
        s.secret("key", {}, start + make.base64(width - int(start.size())));
        for (int i = 0; i < 4; ++i)
            s.secret("key", {}, make.base64(width));
        s.secret("key", {}, make.base64(make.between(12, 40)) + QStringLiteral("=="));
        s.either(QStringLiteral("-----END %1 PRIVATE KEY-----").arg(label));
    }
    s.ordinary(QStringLiteral("$ ls -l ~/.ssh"));
    s.ordinary(QStringLiteral("-rw------- 1 ada ada 2602 Mar  3 09:14 deploy_key"));
    s.ordinary(QStringLiteral("Password: at least 12 characters and one digit"));
    s.ordinary(QStringLiteral("token refresh runs at 02:00 every night"));
    s.ordinary(QStringLiteral("$ git rev-parse HEAD"));
    s.ordinary(make.hex(40));
    return s.rows;
}

constexpr int border = 2;
const QSize screenSize(1920, 1080);
const QSize frameSize(1600, 900);

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAZU_TERMINALS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(RAZU_TERMINALS_SANITIZED)
#define RAZU_TERMINALS_SANITIZED 1
#endif

// Every terminal, size, theme and screen for the common font files; the others in a quarter
// of that, by a rule that still gives each of them both terminals, every size, both themes
// and both screens.
QList<Case> terminalCases(const QList<SecretFont>& fonts) {
    QList<Case> cases;
    int index = 0;
    for (const QString& terminal : {QStringLiteral("xterm"), QStringLiteral("urxvt")})
        for (qsizetype font = 0; font < fonts.size(); ++font)
            for (int points = 10; points <= 12; ++points)
                for (const bool dark : {false, true})
                    for (const bool files : {false, true}) {
                        const int at = index++;
                        const int urxvt = int(terminal == QLatin1String("urxvt"));
                        if (!fonts[font].common && (int(dark) != (urxvt + points + int(font)) % 2 ||
                                                    int(files) != (points + int(font)) % 2))
                            continue;
#ifdef RAZU_TERMINALS_SANITIZED
                        // Under the sanitizers a frame costs several times as much: half of the
                        // table, by a rule that still shows every terminal, font, size, theme
                        // and screen.
                        if ((urxvt + int(font) + points + int(dark) + int(files)) % 2 == 1)
                            continue;
#endif
                        cases.append({terminal, fonts[font], points, dark, at / 2 % 3, files});
                    }
    return cases;
}

// One terminal's screen as the stream delivers it, with where its rows' characters stand.
struct Shot {
    Case which;
    QList<Row> rows;
    QImage screen;  // the whole display
    QRect textArea; // the character grid on the display
    QSizeF cell;    // one character cell, in display pixels
    QColor ground;
};

QDir artifacts() {
    return QDir(qEnvironmentVariable("RAZU_TEST_ARTIFACTS", QStringLiteral("artifacts")));
}

// The box around the ink of the characters from `column` on, `length` of them, of row `row`,
// in display pixels; empty when they hold no ink.
QRectF inkOf(const Shot& shot, int row, int column, int length) {
    const QRect cells(int(shot.textArea.left() + column * shot.cell.width()),
                      int(shot.textArea.top() + row * shot.cell.height()),
                      int(std::ceil(length * shot.cell.width())), int(shot.cell.height()));
    const int ground = qGray(shot.ground.rgb());
    QRect ink;
    for (int y = cells.top(); y <= cells.bottom(); ++y)
        for (int x = cells.left(); x <= cells.right(); ++x)
            if (std::abs(qGray(shot.screen.pixel(x, y)) - ground) > 48) ink |= QRect(x, y, 1, 1);
    return ink;
}

QRectF toFrame(const QRectF& r) {
    const double sx = double(frameSize.width()) / screenSize.width();
    const double sy = double(frameSize.height()) / screenSize.height();
    return {r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy};
}

struct Checked : CheckedLines {
    QString failure;
};
Checked check(const Shot& shot, TesseractTextRecognition& ocr) {
    Checked out;
    const QImage frame = FrameScale::areaScaled(shot.screen, frameSize);
    const auto read = ocr.recognize(frame);
    if (!read.lines) {
        out.failure = shot.which.name() + QStringLiteral(": not read: ") + read.failure;
        return out;
    }
    const auto verdict = RewindFrameReview::review(read.lines, std::nullopt, RewindSettings{});
    const auto& keep = std::get<RewindFrameReview::Keep>(verdict);
    const QImage painted = RewindFrameOutput::paintOver(frame, keep.result.boxes);
    const std::optional<QByteArray> jpeg = RewindFrameOutput::jpeg(painted);
    const QImage decoded = jpeg ? QImage::fromData(*jpeg, "JPEG") : QImage();
    if (decoded.isNull()) {
        out.failure = shot.which.name() + QStringLiteral(": no JPEG");
        return out;
    }
    const QStringList stored = keep.result.text.split(u'\n');
    // What was read across a row of the terminal, with what was stored of it.
    const auto readAt = [&](const QRectF& ink) {
        const QRectF box = toFrame(ink);
        const double middle = box.center().y() / frame.height();
        QStringList found;
        for (qsizetype i = 0; i < read.lines->size(); ++i) {
            const QRectF at = read.lines->at(i).box;
            if (at.top() < middle && at.bottom() > middle &&
                at.right() * frame.width() > box.left() && at.left() * frame.width() < box.right())
                found.append(QStringLiteral("\"%1\" -> \"%2\"")
                                 .arg(read.lines->at(i).text, stored.value(i)));
        }
        return found.isEmpty() ? QStringLiteral("nothing") : found.join(QStringLiteral(", "));
    };
    const qsizetype reported = out.reports.size();
    for (qsizetype r = 0; r < shot.rows.size(); ++r) {
        const Row& row = shot.rows[r];
        if (row.kind == Kind::Secret) {
            const QRectF ink = inkOf(shot, int(r), row.column, int(row.value.size()));
            const int run = std::min(row.run, int(row.value.size()));
            const bool inText = longestRun(keep.result.text, row.value) >= run;
            const int visible = visiblePixels(decoded, toFrame(ink));
            out.secrets.append({row.category, inText, visible > 0});
            if (inText || visible > 0)
                out.reports.append(
                    QStringLiteral("%1: %2 secret%3%4: \"%5\" read as %6")
                        .arg(shot.which.name(), row.category,
                             inText ? QStringLiteral(" left in the text") : QString(),
                             visible > 0
                                 ? QStringLiteral(", %1 px visible in the JPEG").arg(visible)
                                 : QString(),
                             row.text, readAt(ink)));
        } else if (row.kind == Kind::Ordinary) {
            const QRectF ink = toFrame(inkOf(shot, int(r), 0, int(row.text.size())));
            ++out.ordinary;
            const QRectF line(ink.x() / frame.width(), ink.y() / frame.height(),
                              ink.width() / frame.width(), ink.height() / frame.height());
            double covered = 0;
            for (const QRectF& box : keep.result.boxes) {
                const QRectF overlap = line & box;
                covered = std::max(covered, overlap.width() * overlap.height() /
                                                (line.width() * line.height()));
            }
            if (covered >= 0.5) {
                ++out.redacted;
                out.reports.append(QStringLiteral("%1: ordinary line redacted: \"%2\" read as %3")
                                       .arg(shot.which.name(), row.text, readAt(ink)));
            }
        }
    }
    // The frame as it went out, where something leaked or was redacted, to look at.
    if (out.reports.size() > reported)
        decoded.save(artifacts().filePath(
            QStringLiteral("terminal-secrets-%1.jpg").arg(shot.which.name().replace(u' ', u'-'))));
    return out;
}

using Tally = SecretTally;

// The terminal's command line for a case, showing the file and staying open after it. The
// terminal is started with a font configuration that knows the case's font file alone, so
// the generic name asked for is that file.
QStringList arguments(const Case& c, const QString& title, const QString& file) {
    const QString ground = c.dark ? QStringLiteral("#1c1c1c") : QStringLiteral("#ffffff");
    const QString ink = c.dark ? QStringLiteral("#d0d0d0") : QStringLiteral("#000000");
    QStringList args;
    if (c.terminal == QLatin1String("xterm"))
        args << QStringLiteral("-fa") << QStringLiteral("monospace") << QStringLiteral("-fs")
             << QString::number(c.points);
    else
        args << QStringLiteral("-fn") << QStringLiteral("xft:monospace:size=%1").arg(c.points);
    args << QStringLiteral("-bg") << ground << QStringLiteral("-fg") << ink << QStringLiteral("+sb")
         << QStringLiteral("-b") << QString::number(border) << QStringLiteral("-geometry")
         << QStringLiteral("%1x%2+%3+%4").arg(c.columns).arg(c.rows).arg(c.at.x()).arg(c.at.y())
         << QStringLiteral("-title") << title << QStringLiteral("-hold") << QStringLiteral("-e")
         << QStringLiteral("cat") << file;
    return args;
}

} // namespace

class TestRewindTerminalSecrets : public QObject {
    Q_OBJECT

    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<platform::X11ImageReader> reader_;
    QTemporaryDir files_;
    SecretFonts fonts_;
    // A font configuration per font file, made when a terminal first draws in it.
    std::map<QString, std::unique_ptr<OneFontConfig>> configs_;

    // Starts the terminal of a case on its file (`given`, else the case's content) and reads
    // the display once it has drawn it.
    std::optional<Shot> shoot(const Case& c, quint32 seed, const QList<Row>& given = {}) {
        Shot shot;
        shot.which = c;
        shot.rows = given.isEmpty() ? content(c, seed) : given;
        shot.ground = c.dark ? QColor(0x1c1c1c) : QColor(Qt::white);
        const QString file = files_.filePath(QStringLiteral("screen-%1.txt").arg(seed));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
        for (const Row& row : shot.rows)
            out.write(row.text.toUtf8() + '\n');
        out.close();

        const QString title = QStringLiteral("terminal %1").arg(seed);
        std::unique_ptr<OneFontConfig>& config = configs_[c.font.path];
        if (!config) config = std::make_unique<OneFontConfig>(c.font.path);
        if (config->file().isEmpty()) return std::nullopt;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config->file());
        QProcess terminal;
        terminal.setProcessEnvironment(environment);
        terminal.start(c.terminal, arguments(c, title, file));
        if (!terminal.waitForStarted(5000)) return std::nullopt;
        const auto stop = qScopeGuard([&] {
            terminal.kill();
            terminal.waitForFinished(5000);
        });
        QStringList windows;
        if (!QTest::qWaitFor(
                [&] {
                    windows = AppProcess::visibleWindows(QStringLiteral("--name"), title);
                    return !windows.isEmpty();
                },
                10000))
            return std::nullopt;
        const QRect client = AppProcess::clientArea(windows.first());
        // The grid fills the window inside the border: the window manager kept the size the
        // terminal asked for.
        const QSize grid = client.size() - QSize(2 * border, 2 * border);
        if (grid.width() % c.columns || grid.height() % c.rows) {
            qWarning("%s: a grid of %dx%d px does not hold %dx%d cells", qPrintable(c.name()),
                     grid.width(), grid.height(), c.columns, c.rows);
            return std::nullopt;
        }
        shot.textArea = QRect(client.topLeft() + QPoint(border, border), grid);
        shot.cell = QSizeF(grid.width() / c.columns, grid.height() / c.rows);
        // Drawn when the last row shows its ink and two reads in a row are the same.
        const int last = int(shot.rows.size()) - 1;
        QImage previous;
        const bool drawn = QTest::qWaitFor(
            [&] {
                shot.screen = reader_->read(QRect(QPoint(0, 0), screenSize));
                const bool same = !previous.isNull() && shot.screen == previous;
                previous = shot.screen;
                return same && !inkOf(shot, last, 0, int(shot.rows[last].text.size())).isEmpty();
            },
            10000);
        if (!drawn) return std::nullopt;
        if (c.alone) {
            // As the stream keeps a frame: the window manager's frame and the desktop are no
            // program's window the user included, so all but the terminal's window is black.
            QImage kept(shot.screen.size(), shot.screen.format());
            kept.fill(Qt::black);
            QPainter painter(&kept);
            painter.drawImage(client.topLeft(), shot.screen.copy(client));
            painter.end();
            shot.screen = kept;
        }
        return shot;
    }

private slots:
    void initTestCase() {
        for (const char* program : {"xterm", "urxvt"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(program)));
        fonts_ = secretFonts(true);
        if (!fonts_.skipped.isEmpty()) qInfo("%s", qPrintable(fonts_.describeSkipped()));
        QVERIFY2(!fonts_.present.isEmpty(), qPrintable(fonts_.describeSkipped()));
        QVERIFY(files_.isValid());
        QVERIFY(artifacts().mkpath(QStringLiteral(".")));
        connection_ = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(connection_));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        QCOMPARE(QSize(screen->width_in_pixels, screen->height_in_pixels), screenSize);
        reader_ = std::make_unique<platform::X11ImageReader>(connection_, screen,
                                                             QStringLiteral("test: "));
        QVERIFY(reader_->supported());
    }

    void cleanupTestCase() {
        reader_.reset();
        if (connection_) xcb_disconnect(connection_);
    }

    // A row per font family.
    void everySecretIsHiddenInRealTerminals_data() { fonts_.addFamilyRows(); }

    void everySecretIsHiddenInRealTerminals() {
        QFETCH(QString, family);
        const QList<Case> cases = terminalCases(fonts_.filesOf(family));
        // The terminals are shown one at a time here; their frames are read on a few workers,
        // each with an engine of its own.
        FrameReaders<Shot, Checked> readers(check);
        QStringList notShown;
        for (qsizetype i = 0; i < cases.size(); ++i) {
            std::optional<Shot> shot = shoot(cases[i], quint32(i + 1));
            if (!shot) {
                notShown.append(cases[i].name());
                continue;
            }
            readers.read(std::move(*shot));
        }
        const auto results = readers.finish();
        QVERIFY2(notShown.isEmpty(),
                 qPrintable(QStringLiteral("not shown: ") + notShown.join(QStringLiteral(", "))));

        Tally total;
        std::map<QString, Tally> byCase, byCategory;
        QStringList reports, failures;
        for (const auto& [which, checked] : results) {
            total.add(checked);
            byCase[which.name()].add(checked);
            for (const Checked::Secret& s : checked.secrets)
                byCategory[s.category].add(s);
            reports += checked.reports;
            if (!checked.failure.isEmpty()) failures.append(checked.failure);
        }
        reports.sort();
        for (const QString& report : reports)
            std::printf("%s\n", qPrintable(report));
        for (const auto& [name, tally] : byCase)
            std::printf("%s: %s\n", qPrintable(name), qPrintable(tally.describe()));
        for (const auto& [category, tally] : byCategory)
            std::printf("%s secrets: %d of %d hidden\n", qPrintable(category),
                        tally.secrets - tally.leaked, tally.secrets);
        if (!fonts_.skipped.isEmpty()) std::printf("%s\n", qPrintable(fonts_.describeSkipped()));
        std::printf("%s fonts, %lld terminals: %s\n", qPrintable(family), qlonglong(results.size()),
                    qPrintable(total.describe()));
        std::fflush(stdout);

        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        QCOMPARE(results.size(), size_t(cases.size()));
        QVERIFY2(total.leaked == 0, qPrintable(total.describe()));
    }

    // A shell in xterm at 10 points of Liberation 2's Liberation Mono, light and dark, as the
    // stream keeps
    // it (the terminal's window alone, the rest black), at places on the screen where its
    // edges and characters fall on the frame's pixels at each phase of the scaling: a freshly
    // made private key is painted whole in every frame, boundary lines included, and so are
    // the URL's password and the token, while the public key, the output of base64 and the
    // shell's other lines stay.
    void aPrivateKeyOnASmallTerminalIsPaintedWhole() {
        if (QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty())
            QSKIP("ssh-keygen is not installed");
        const auto font =
            std::find_if(fonts_.present.cbegin(), fonts_.present.cend(), [](const SecretFont& f) {
                return f.family == QLatin1String("Liberation 2") &&
                       f.name() == QLatin1String("LiberationMono-Regular");
            });
        if (font == fonts_.present.cend()) QSKIP("Liberation 2's Liberation Mono is not installed");
        // At 228 and 300 the window's left edge leaves a nearly white pixel beside the text,
        // an edge that the lines break into pieces too short for a rule.
        QList<QPoint> places{{228, 120}, {235, 157}, {242, 94}, {249, 131},
                             {256, 168}, {263, 105}, {300, 180}};
#ifdef RAZU_TERMINALS_SANITIZED
        // Under the sanitizers, the two places of the pale edge and two others.
        places = {places[0], places[2], places[4], places[6]};
#endif
        FrameReaders<Shot, Checked> readers(check);
        QStringList notShown;
        quint32 seed = 1000;
        for (const bool dark : {false, true})
            for (const QPoint& at : places) {
                Case c;
                c.terminal = QStringLiteral("xterm");
                c.font = *font;
                c.points = 10;
                c.dark = dark;
                c.columns = 100;
                c.rows = 24;
                c.at = at;
                c.alone = true;
                const KeyFiles keys = freshKeys(files_.path());
                QVERIFY2(!keys.privateKey.isEmpty() && !keys.otherPublic.isEmpty(),
                         "ssh-keygen made no key");
                ++seed;
                std::optional<Shot> shot = shoot(c, seed, keyOnASmallTerminal(keys, seed));
                if (!shot) {
                    notShown.append(c.name());
                    continue;
                }
                readers.read(std::move(*shot));
            }
        const auto results = readers.finish();
        QVERIFY2(notShown.isEmpty(),
                 qPrintable(QStringLiteral("not shown: ") + notShown.join(QStringLiteral(", "))));
        Tally total;
        QStringList reports, failures;
        for (const auto& [which, checked] : results) {
            total.add(checked);
            reports += checked.reports;
            if (!checked.failure.isEmpty()) failures.append(checked.failure);
        }
        reports.sort();
        for (const QString& report : reports)
            std::printf("%s\n", qPrintable(report));
        std::printf("%lld small terminals: %s\n", qlonglong(results.size()),
                    qPrintable(total.describe()));
        std::fflush(stdout);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        QVERIFY2(total.leaked == 0 && total.redacted == 0, qPrintable(total.describe()));
    }
};

QTEST_MAIN(TestRewindTerminalSecrets)
#include "TestRewindTerminalSecrets.moc"
