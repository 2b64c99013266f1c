// Everyday text gathered when the test runs, from this checkout and from the machine, through
// the scrubber: the lines it redacts, beside those that the plain rules alone redact (the eight
// token formats, a label with ":" or "=" and 8 non-blank characters after it, Luhn-valid card
// numbers that are not one digit repeated). What it redacts beyond them is what its tolerance
// of misreading costs: a line of someone's day lost from Rewind. That must stay under 2 lines
// in 10,000. On screens, where a private key block is looked for across the lines, no
// everyday line is taken for one. Encoded blocks that hold no private key (certificates,
// public keys, PGP public key blocks, the output of base64) are never painted over.
//
// Both rates are printed per source, with every line redacted beyond the plain rules, so that
// the next change to the scrubber shows its cost.

#include "core/rewind/RewindScrubber.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cstdio>

using namespace razu;
using namespace razu::RewindScrubber;

namespace {

// The rules as they stand without any allowance for misreading.
bool plainRulesRedact(const QString& line) {
    const auto compiled = [](const char* pattern, bool caseless = false) {
        return QRegularExpression(QString::fromUtf8(pattern),
                                  QRegularExpression::UseUnicodePropertiesOption |
                                      (caseless ? QRegularExpression::CaseInsensitiveOption
                                                : QRegularExpression::NoPatternOption));
    };
    static const std::array<QRegularExpression, 10> rules{
        compiled("-----BEGIN [A-Z ]*PRIVATE KEY(?: BLOCK)?-----"),
        compiled("\\bsk-(?:proj-|ant-)?[A-Za-z0-9_-]{16,}"),
        compiled("\\bgh[pousr]_[A-Za-z0-9]{30,}"),
        compiled("\\bgithub_pat_[A-Za-z0-9_]{40,}"),
        compiled("\\bbq[a-z]_[A-Za-z0-9_-]{16,}"),
        compiled("\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b"),
        compiled("\\bxox[baprs]-[A-Za-z0-9-]{10,}"),
        compiled("\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}"),
        compiled("(?:api[_-]?key|secret|token|passw(?:or)?d|pwd)\\s*[:=]\\s*\\S{8,}", true),
        compiled("\\b\\d(?:[ -]?\\d){12,18}\\b"),
    };
    for (qsizetype r = 0; r + 1 < qsizetype(rules.size()); ++r)
        if (rules[size_t(r)].match(line).hasMatch()) return true;
    for (auto it = rules.back().globalMatch(line); it.hasNext();) {
        QString digits = it.next().captured(0);
        digits.remove(u' ').remove(u'-');
        const bool oneDigit = std::all_of(digits.cbegin(), digits.cend(),
                                          [&](QChar c) { return c == digits.front(); });
        if (digits.size() >= 13 && digits.size() <= 19 && !oneDigit && luhnValid(digits))
            return true;
    }
    return false;
}

// Lines as a terminal shows them, 120 columns wide, and as recognition returns them: a run of
// blanks read as one, blank lines not read.
QStringList screenLines(const QString& text, qsizetype most) {
    static const QRegularExpression overstrike(QStringLiteral(".\b"));
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        line.remove(overstrike);
        line = line.simplified();
        for (qsizetype at = 0; at < line.size() && lines.size() < most; at += 120)
            lines.append(line.mid(at, 120));
        if (lines.size() >= most) break;
    }
    return lines;
}

QString run(const QString& program, const QStringList& arguments) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return {};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QByteArray readFile(const QString& path, qint64 most = 1 << 20) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(most) : QByteArray();
}

// The text of the files under `root` whose names match `filters`, in name order.
QString filesUnder(const QString& root, const QStringList& filters, int most) {
    QStringList paths;
    QDirIterator it(root, filters, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    QString text;
    for (const QString& path : paths.mid(0, most))
        text += QString::fromUtf8(readFile(path)) + u'\n';
    return text;
}

// A hex dump as xxd writes it: offset, eight groups of two bytes, the printable characters.
QString hexDump(const QByteArray& bytes) {
    QString out;
    for (qsizetype at = 0; at < bytes.size(); at += 16) {
        const QByteArray row = bytes.mid(at, 16);
        out += QStringLiteral("%1:").arg(at, 8, 16, QLatin1Char('0'));
        for (qsizetype i = 0; i < 16; i += 2)
            out += u' ' + QString::fromLatin1(row.mid(i, 2).toHex());
        out += QStringLiteral("  ");
        for (const char c : row)
            out += (c >= 0x20 && c < 0x7f) ? QChar(c) : QChar(u'.');
        out += u'\n';
    }
    return out;
}

// Base64 in lines of `width`, as base64 and the armours write it.
QString wrapped(const QByteArray& bytes, int width) {
    const QByteArray encoded = bytes.toBase64();
    QString out;
    for (qsizetype at = 0; at < encoded.size(); at += width)
        out += QString::fromLatin1(encoded.mid(at, width)) + u'\n';
    return out;
}

// A binary OpenPGP key ring in ASCII armour, as gpg --armor --export writes it.
QString armoured(const QByteArray& keys) {
    quint32 crc = 0xB704CE;
    for (const char c : keys) {
        crc ^= quint32(quint8(c)) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
    }
    QByteArray sum(3, '\0');
    sum[0] = char((crc >> 16) & 0xff);
    sum[1] = char((crc >> 8) & 0xff);
    sum[2] = char(crc & 0xff);
    return QStringLiteral("-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n") + wrapped(keys, 64) + u'=' +
           QString::fromLatin1(sum.toBase64()) +
           QStringLiteral("\n-----END PGP PUBLIC KEY BLOCK-----\n");
}

struct Source {
    QString name;
    QStringList lines;
};

QList<Source> gatherEverydayText() {
    const QString checkout = QStringLiteral(RAZU_CHECKOUT);
    const QStringList binaries =
        QDir(QStringLiteral("/usr/bin")).entryList(QDir::Files, QDir::Name);
    QString digests, containers;
    for (const QString& name : binaries.mid(0, 300)) {
        const QByteArray bytes = readFile(QStringLiteral("/usr/bin/") + name, 1 << 16);
        const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        digests += QString::fromLatin1(sha) + QStringLiteral("  /usr/bin/") + name + u'\n';
        digests +=
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) +
            QStringLiteral("  /usr/bin/") + name + u'\n';
        digests += QUuid::createUuid().toString(QUuid::WithoutBraces) + u'\n';
        containers += QStringLiteral("docker.io/library/%1@sha256:%2\n")
                          .arg(name.toLower(), QString::fromLatin1(sha));
    }
    QString manuals;
    for (const char* page : {"ls", "git", "bash", "tar", "ssh", "curl", "gpg", "dpkg", "apt",
                             "grep", "find", "man", "systemctl", "journalctl", "openssl"})
        manuals += run(QStringLiteral("man"),
                       {QStringLiteral("-P"), QStringLiteral("cat"), QString::fromLatin1(page)});
    QString python;
    for (const QString& version :
         QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("python3*")}, QDir::Dirs))
        python += filesUnder(QStringLiteral("/usr/lib/") + version, {QStringLiteral("*.py")}, 200);
    const QString git = QStringLiteral("git");
    constexpr qsizetype most = 3000;
    return {
        {QStringLiteral("git log"),
         screenLines(
             run(git, {QStringLiteral("-C"), checkout, QStringLiteral("log"),
                       QStringLiteral("--stat"), QStringLiteral("-n"), QStringLiteral("300")}),
             most)},
        // The scrubber's sources and the architecture notes quote the secrets each rule looks
        // for, and the latest commits decide which of their lines come first: they are left
        // out, so that what this source holds does not depend on what was changed last.
        {QStringLiteral("git diffs"),
         screenLines(
             run(git, {QStringLiteral("-C"), checkout, QStringLiteral("log"), QStringLiteral("-p"),
                       QStringLiteral("-n"), QStringLiteral("200"), QStringLiteral("--"),
                       QStringLiteral("src"), QStringLiteral("scripts"),
                       QStringLiteral(":(exclude)src/core/rewind/scrubber"),
                       QStringLiteral(":(exclude)src/core/rewind/RewindScrubber*")}),
             most)},
        {QStringLiteral("sources"),
         screenLines(filesUnder(checkout + QStringLiteral("/src"),
                                {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, 1000),
                     2 * most)},
        {QStringLiteral("package list"),
         screenLines(run(QStringLiteral("dpkg"), {QStringLiteral("-l")}), most)},
        {QStringLiteral("package log"),
         screenLines(QString::fromUtf8(readFile(QStringLiteral("/var/log/dpkg.log"))), most)},
        {QStringLiteral("listings"),
         screenLines(run(QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("/usr/bin"),
                                                QStringLiteral("/etc")}),
                     most)},
        {QStringLiteral("manual pages"), screenLines(manuals, most)},
        {QStringLiteral("copyright files"),
         screenLines(
             filesUnder(QStringLiteral("/usr/share/doc"), {QStringLiteral("copyright")}, 200),
             most)},
        {QStringLiteral("python"), screenLines(python, most)},
        {QStringLiteral("digests and ids"), screenLines(digests + containers, most)},
        {QStringLiteral("hex dump"),
         screenLines(hexDump(readFile(QStringLiteral("/usr/bin/ls"))), most)},
    };
}

// Gathered once for both of the tests that read it: most of its time goes to the manual pages
// and the history, which do not change while the test runs.
const QList<Source>& everydayText() {
    static const QList<Source> text = gatherEverydayText();
    return text;
}

QList<Source> encodedBlocks() {
    QString certificates;
    for (const QString& name : QDir(QStringLiteral("/etc/ssl/certs"))
                                   .entryList({QStringLiteral("*.pem")}, QDir::Files, QDir::Name)
                                   .mid(0, 60))
        certificates += QString::fromUtf8(readFile(QStringLiteral("/etc/ssl/certs/") + name));
    QString keyRings, publicKeys;
    for (const QFileInfo& ring : QDir(QStringLiteral("/usr/share/keyrings"))
                                     .entryInfoList({QStringLiteral("*.gpg")}, QDir::Files))
        keyRings += armoured(readFile(ring.filePath()));
    for (const QString& name : QDir(QStringLiteral("/etc/ssl/certs"))
                                   .entryList({QStringLiteral("*.pem")}, QDir::Files, QDir::Name)
                                   .mid(0, 30))
        publicKeys +=
            run(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-pubkey"), QStringLiteral("-noout"),
                 QStringLiteral("-in"), QStringLiteral("/etc/ssl/certs/") + name});
    constexpr qsizetype most = 3000;
    return {
        {QStringLiteral("certificates"), screenLines(certificates, most)},
        {QStringLiteral("PGP public key blocks"), screenLines(keyRings, most)},
        {QStringLiteral("public keys"), screenLines(publicKeys, most)},
        {QStringLiteral("base64 output"),
         screenLines(wrapped(readFile(QStringLiteral("/usr/bin/ls")), 76), most)},
    };
}

// The lines of `lines` that scrubbing paints over when they stand one under the other on
// screens of 34 lines, as a terminal shows them, and that the plain rules leave.
QStringList paintedOnScreens(const QStringList& lines) {
    QStringList painted;
    for (qsizetype first = 0; first < lines.size(); first += 34) {
        QList<Line> screen;
        for (qsizetype i = first; i < std::min(first + 34, lines.size()); ++i)
            screen.append({lines[i], QRectF(0.02, 0.02 + 0.027 * double(i - first),
                                            0.008 * double(lines[i].size()), 0.02)});
        const Result result = scrub(screen);
        for (const Line& line : screen)
            for (const QRectF& box : result.boxes)
                if (box.intersects(line.box) && !plainRulesRedact(line.text)) {
                    painted.append(line.text);
                    break;
                }
    }
    return painted;
}

double perTenThousand(qsizetype part, qsizetype whole) {
    return whole > 0 ? 10000.0 * double(part) / double(whole) : 0;
}

} // namespace

class TestRewindScrubberCorpus : public QObject {
    Q_OBJECT

private slots:
    void everydayLinesAreLeftAlone() {
        qsizetype total = 0, plain = 0, beyond = 0;
        QStringList redactedBeyond;
        std::printf("%-18s %7s %18s %26s\n", "source", "lines", "plain rules /10k",
                    "beyond the plain rules /10k");
        for (const Source& source : everydayText()) {
            qsizetype plainHere = 0, beyondHere = 0;
            for (const QString& line : source.lines) {
                const bool byPlainRules = plainRulesRedact(line);
                plainHere += byPlainRules;
                if (redact(line).count > 0 && !byPlainRules) {
                    ++beyondHere;
                    redactedBeyond.append(source.name + QStringLiteral(": ") + line);
                }
            }
            std::printf("%-18s %7lld %18.1f %26.1f\n", qPrintable(source.name),
                        qlonglong(source.lines.size()),
                        perTenThousand(plainHere, source.lines.size()),
                        perTenThousand(beyondHere, source.lines.size()));
            total += source.lines.size();
            plain += plainHere;
            beyond += beyondHere;
        }
        std::printf("%-18s %7lld %18.2f %26.2f\n", "all", qlonglong(total),
                    perTenThousand(plain, total), perTenThousand(beyond, total));
        for (const QString& line : redactedBeyond)
            std::printf("redacted beyond the plain rules: %s\n", qPrintable(line));
        std::fflush(stdout);

        QVERIFY2(total >= 5000, qPrintable(QStringLiteral("only %1 lines gathered").arg(total)));
        QVERIFY2(beyond * 10000 <= 2 * total,
                 qPrintable(QStringLiteral("%1 of %2 lines redacted beyond the plain rules")
                                .arg(beyond)
                                .arg(total)));
    }

    // The same text on screens, where a private key block is looked for across the lines:
    // what is painted beyond what each line's own redaction finds is taken for a key block.
    void everydayScreensHoldNoKeyBlock() {
        QStringList painted;
        qsizetype total = 0;
        for (const Source& source : everydayText()) {
            QStringList here;
            for (const QString& line : paintedOnScreens(source.lines))
                if (redact(line).count == 0) here.append(line);
            for (const QString& line : here)
                painted.append(source.name + QStringLiteral(": ") + line);
            std::printf("%-18s %7lld lines, %lld painted as a key block\n", qPrintable(source.name),
                        qlonglong(source.lines.size()), qlonglong(here.size()));
            total += source.lines.size();
        }
        std::fflush(stdout);
        QVERIFY(total >= 5000);
        QVERIFY2(painted.isEmpty(), qPrintable(painted.mid(0, 20).join(u'\n')));
    }

    void encodedBlocksWithoutPrivateKeyAreNotPainted() {
        QStringList painted;
        qsizetype total = 0;
        for (const Source& source : encodedBlocks()) {
            const QStringList here = paintedOnScreens(source.lines);
            for (const QString& line : here)
                painted.append(source.name + QStringLiteral(": ") + line);
            std::printf("%-22s %6lld lines, %lld painted\n", qPrintable(source.name),
                        qlonglong(source.lines.size()), qlonglong(here.size()));
            total += source.lines.size();
        }
        std::fflush(stdout);
        QVERIFY2(total > 0, "no encoded blocks found on this machine");
        QVERIFY2(painted.isEmpty(), qPrintable(painted.mid(0, 20).join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestRewindScrubberCorpus)
#include "TestRewindScrubberCorpus.moc"
