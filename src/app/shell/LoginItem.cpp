#include "app/shell/LoginItem.h"

#include "core/base/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace razu::LoginItem {
namespace {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
QString configHome() {
    const QString value = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + QStringLiteral("/.config");
}

// One argument inside double quotes: the quote, the backtick, the dollar sign and the
// backslash are the characters a quoted argument escapes with a backslash; a percent sign
// would start a field code, so it is doubled.
QString quoted(const QString& argument) {
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += QLatin1Char('\\') + c;
        else if (c == u'%')
            out += QStringLiteral("%%");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The escapes of a string value, which a reader undoes before it looks at the quoting.
QString stringValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

std::optional<QString> failed(const char* verb, const QString& why) {
    logLine(QStringLiteral("login item %1 failed: %2").arg(QLatin1String(verb), why));
    return why;
}

// What the entry runs. Launchers look the program up before they expand "%%", so a path
// holding "%" would never be found: such a path goes to a fixed shell command as data.
QStringList command(const QString& program) {
    if (!program.contains(QLatin1Char('%'))) return {program};
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\""),
            program};
}

std::optional<QString> registerEntry(const QString& program) {
    const QString file = desktopFile();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return failed("register", QStringLiteral("could not create the folder ") + folder);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return failed("register", out.errorString());
    QByteArray text = "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Brisquel Vuze\n";
    text += "Exec=" + execValue(command(program)).toUtf8() + '\n';
    text += "Terminal=false\n";
    if (out.write(text) != text.size() || !out.commit())
        return failed("register", out.errorString());
    return std::nullopt;
}

std::optional<QString> unregisterEntry() {
    QFile file(desktopFile());
    if (!file.exists() || file.remove()) return std::nullopt;
    return failed("unregister", file.errorString());
}

} // namespace

QString desktopFile() {
    return configHome() + QStringLiteral("/autostart/") + QLatin1String(identifier) +
           QStringLiteral(".desktop");
}

QString execValue(const QStringList& arguments) {
    QStringList parts;
    for (const QString& argument : arguments)
        parts << quoted(argument);
    return stringValue(parts.join(QLatin1Char(' ')));
}

QString programForEntry(const QString& program) {
    const QFileInfo running(program);
    const QString found = QStandardPaths::findExecutable(running.fileName());
    if (found.isEmpty()) return program;
    const QString target = QFileInfo(found).canonicalFilePath();
    if (target.isEmpty() || target != running.canonicalFilePath()) return program;
    return running.fileName();
}

std::optional<QString> setEnabled(bool enabled) {
    return setEnabled(enabled, programForEntry(QCoreApplication::applicationFilePath()));
}

std::optional<QString> setEnabled(bool enabled, const QString& program) {
    return enabled ? registerEntry(program) : unregisterEntry();
}

bool isEnabled() {
    QFile file(desktopFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // Only the main group counts; the last Hidden key there wins.
    bool inMain = false;
    bool hidden = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
        } else if (inMain) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Hidden"))
                hidden = line.mid(equals + 1).trimmed() == QLatin1String("true");
        }
    }
    return !hidden;
}

} // namespace razu::LoginItem
