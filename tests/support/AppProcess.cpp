#include "support/AppProcess.h"

#include "support/Artifacts.h"

#include "platform/linux/TesseractTextRecognition.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace razu::test {

namespace {

// The program is killed with the test that started it. A test that crashes or is stopped
// runs no destructor, and a copy of the program left behind would keep the desktop's tray
// place, the hotkeys and the single-instance claim from the tests that come after it.
void diesWithTheTest(QProcess& process) {
    const pid_t test = getpid();
    process.setChildProcessModifier([test] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != test) _exit(127); // the test was gone before the line above
    });
}

} // namespace

AppProcess::AppProcess() = default;

AppProcess::~AppProcess() {
    if (running()) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

QString AppProcess::programPath() {
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../src/brisquel-razu"));
}

QString AppProcess::home() const {
    return dir_.filePath(QStringLiteral("home"));
}
QString AppProcess::configDir() const {
    return home() + QStringLiteral("/.config/brisquel");
}
QString AppProcess::outboxDir() const {
    return home() + QStringLiteral("/.local/share/BrisquelRazu/outbox");
}
QString AppProcess::runtimeDir() const {
    return dir_.filePath(QStringLiteral("runtime"));
}

QStringList AppProcess::outboxItems() const {
    QStringList names = QDir(outboxDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("failed"));
    return names;
}

bool AppProcess::start(const QString& origin, const QString& token,
                       const QProcessEnvironment& extra) {
    // The program counts the user idle after two minutes without input (and then takes no
    // frames): a session in which earlier tests gave no input for that long would hold its
    // Rewind back. A key pressed now, as a user at work does, starts it afresh.
    xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(home());
    QDir().mkpath(runtimeDir());
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    const QString temporary = dir_.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    env.insert(QStringLiteral("TMPDIR"), temporary);
    env.insert(QStringLiteral("BRISQUEL_URL"), origin);
    env.insert(QStringLiteral("BRISQUEL_TOKEN"), token);
    // Its widgets on the session's accessibility bus, where the tests read their texts.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    environment_ = env;
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    diesWithTheTest(*process_);
    process_->start(program_, {});
    return process_->waitForStarted(5000);
}

std::unique_ptr<QProcess> AppProcess::startAgain(const QStringList& arguments) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment_);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    diesWithTheTest(*process);
    process->start(program_, arguments);
    process->waitForStarted(5000);
    return process;
}

QString AppProcess::run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void AppProcess::xdotool(const QStringList& arguments) {
    run(QStringLiteral("xdotool"), arguments);
}

QStringList AppProcess::visibleWindows(const QString& how, const QString& pattern) {
    const QString out =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), how, pattern});
    return out.isEmpty() ? QStringList{} : out.split(QLatin1Char('\n'));
}

QStringList AppProcess::visibleTitles() {
    QStringList titles;
    for (const QString& window : visibleWindows(QStringLiteral("--name"), QStringLiteral(".")))
        titles << run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
    return titles;
}

QRect AppProcess::windowGeometry(const QString& window) {
    const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                        QStringLiteral("--shell"), window});
    QMap<QString, int> values;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const auto parts = line.split(QLatin1Char('='));
        if (parts.size() == 2) values.insert(parts[0], parts[1].toInt());
    }
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
            values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT"))};
}

QRect AppProcess::clientArea(const QString& window, const QString& display) {
    QStringList arguments{QStringLiteral("-id"), window};
    if (!display.isEmpty()) arguments << QStringLiteral("-display") << display;
    const QString out = run(QStringLiteral("xwininfo"), arguments);
    QMap<QString, int> values;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0) values.insert(line.left(colon).trimmed(), line.mid(colon + 1).toInt());
    }
    return {values.value(QStringLiteral("Absolute upper-left X")),
            values.value(QStringLiteral("Absolute upper-left Y")),
            values.value(QStringLiteral("Width")), values.value(QStringLiteral("Height"))};
}

QList<std::pair<QStringList, QRect>> AppProcess::linesOnScreen(const QRect& area) {
    QList<std::pair<QStringList, QRect>> result;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return result;
    const QImage image =
        screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    platform::TesseractTextRecognition recognition;
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const auto lines = recognition.recognize(image).lines;
    for (const auto& line : lines.value_or(QList<RewindScrubber::Line>{})) {
        const QRectF box = line.box;
        result.append(
            {line.text.toLower().split(separators, Qt::SkipEmptyParts),
             QRect(area.x() + int(box.x() * area.width()), area.y() + int(box.y() * area.height()),
                   int(box.width() * area.width()), int(box.height() * area.height()))});
    }
    return result;
}

QStringList AppProcess::wordsOnScreen(const QRect& area) {
    QStringList words;
    for (const auto& [lineWords, box] : linesOnScreen(area))
        words += lineWords;
    return words;
}

std::optional<QPoint> AppProcess::findWord(const QRect& area, const QString& word) {
    for (const auto& [lineWords, box] : linesOnScreen(area))
        if (lineWords.contains(word)) return box.center();
    return std::nullopt;
}

QRect AppProcess::trayIcon() {
    for (const QString& window :
         visibleWindows(QStringLiteral("--classname"), QStringLiteral("brisquel-razu"))) {
        const QRect frame = windowGeometry(window);
        if (frame.width() > 0 && frame.width() <= 64 && frame.height() <= 64) return frame;
    }
    return {};
}

bool AppProcess::screenshot(const QString& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    return screen->grabWindow(0).save(artifactPath(name));
}

} // namespace razu::test

namespace razu::test {

QString AppProcess::shownWindow(const QString& windowClass) {
    return shownWindow(QStringLiteral("--classname"), windowClass, 20000);
}

QString AppProcess::shownWindow(const QString& how, const QString& pattern, int timeoutMs) {
    // The list the wait saw is the one used: asked again, a search that meets a window as it
    // is mapped or unmapped can come back empty.
    QStringList found;
    if (!QTest::qWaitFor([&] { return !(found = visibleWindows(how, pattern)).isEmpty(); },
                         timeoutMs))
        return {};
    return found.first();
}

} // namespace razu::test
