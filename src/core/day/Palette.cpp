#include "core/day/Palette.h"

#include "core/base/Text.h"
#include "core/shell/TodoList.h"

#include <limits>

namespace razu::Palette {

namespace {

// A line feed right after a carriage return belongs to a CR LF pair, which never splits.
bool isSeparator(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) return true;
    return c == QLatin1Char('\n') && !(i > 0 && text.at(i - 1) == QLatin1Char('\r'));
}

PaletteInput parseCommand(const QString& afterSlash) {
    const QString rest = text::blankTrim(afterSlash);
    qsizetype begin = 0;
    while (begin < rest.size() && isSeparator(rest, begin))
        ++begin;
    if (begin == rest.size()) return PaletteInput::command(QString(), QString());

    qsizetype end = begin;
    while (end < rest.size() && !isSeparator(rest, end))
        ++end;
    const QString name = rest.mid(begin, end - begin).toLower();
    const QString args = end < rest.size() ? text::fullTrim(rest.mid(end + 1)) : QString();
    return PaletteInput::command(name, args);
}

// A whole decimal number with an optional sign; nothing on any other character or when
// it does not fit a signed 64-bit integer.
std::optional<qint64> wholeNumber(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulated as a negative number so that the smallest value fits too.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9') return std::nullopt;
        const int digit = u - u'0';
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == lowest) return std::nullopt;
    return -value;
}

} // namespace

PaletteInput parse(const QString& text) {
    const QString trimmed = text::fullTrim(text);
    if (trimmed.isEmpty()) return PaletteInput::empty();

    if (trimmed.startsWith(QLatin1Char('/'))) return parseCommand(trimmed.mid(1));

    if (trimmed.startsWith(QLatin1Char('?'))) {
        QString query = text::fullTrim(trimmed.mid(1));
        if (query.isEmpty()) return PaletteInput::empty();
        return PaletteInput::search(std::move(query));
    }

    // The list test and the items read the text as typed: trimming first would change
    // what counts as a line.
    if (looksLikeTodoList(text))
        return PaletteInput::capture(PaletteCapture::todo(todoListLines(text)));

    return PaletteInput::capture(PaletteCapture::note(trimmed));
}

QList<PaletteCommand> commands(const std::optional<CaptureHints>& hints) {
    // A chord that cannot fire in this session has an empty label and shows none.
    const auto label = [&](auto field) -> std::optional<QString> {
        if (!hints || ((*hints).*field).isEmpty()) return std::nullopt;
        return (*hints).*field;
    };
    std::optional<QString> voice;
    if (hints && !hints->voice.isEmpty()) voice = QStringLiteral("hold ") + hints->voice;

    QList<PaletteCommand> snaps;
    // A desktop that takes no area or screen snaps for the program gets no such commands.
    if (!hints || !hints->snapsLimit)
        snaps = {
            {"razu-area", "razu area", "pick a region of the screen", label(&CaptureHints::area)},
            {"razu-screen", "razu screen", "the focused display", label(&CaptureHints::screen)},
        };
    return snaps +
           QList<PaletteCommand>{
               {"clipboard", "clipboard", "razu what is on the clipboard",
                label(&CaptureHints::clipboard)},
               {"voice", "voice", "hold to talk", voice},
               {"record", "record", QStringLiteral("record a meeting \u2014 mic + system audio"),
                hints ? hints->meeting : std::nullopt},
               {"stop", "stop", "stop the meeting recording", std::nullopt},
               {"pause", "pause", "pause the meeting recording, else Rewind", std::nullopt},
               {"resume", "resume", "resume the meeting recording, else Rewind", std::nullopt},
               {"promote", "promote",
                QStringLiteral(
                    "/promote [workspace/project] \u2014 file the last meeting as a task"),
                std::nullopt},
               {"open-board", "open board", "today's board in the browser", std::nullopt},
               {"rewind", "rewind",
                QStringLiteral("/rewind [pause|resume] \u2014 today's Rewind on its board"),
                hints ? hints->rewindPause : std::nullopt},
               {"forget", "forget",
                QStringLiteral("/forget [5|15|60] \u2014 drop the last minutes of Rewind"),
                std::nullopt},
               {"summarize", "summarize", "ask tavi to write today's summary", std::nullopt},
               {"remember", "remember",
                QStringLiteral("/remember <text> \u2014 append to personal memory"), std::nullopt},
               {"yesterday", "yesterday", "open yesterday's board", std::nullopt},
               {"settings", "settings", "open Settings", std::nullopt},
           };
}

QList<PaletteCommand> suggestions(const QString& query, const std::optional<CaptureHints>& hints) {
    QString typed = text::fullTrim(query).toLower();
    if (typed.startsWith(QLatin1Char('/'))) typed = text::blankTrim(typed.mid(1));
    QString dashed = typed;
    dashed.replace(QLatin1Char(' '), QLatin1Char('-'));

    QList<PaletteCommand> matches;
    for (PaletteCommand& command : commands(hints)) {
        if (typed.isEmpty() || command.id.startsWith(dashed) || command.title.startsWith(typed))
            matches.append(std::move(command));
    }
    return matches;
}

std::optional<int> forgetMinutes(const QString& args) {
    QString text = text::fullTrim(args).toLower();
    if (text.isEmpty()) return 5;
    static const QStringList anHour = {"1h", "1 h", "hour", "an hour", "1 hour"};
    if (anHour.contains(text)) return 60;

    static const QStringList suffixes = {"minutes", "minute", "mins", "min", "m"};
    for (const QString& suffix : suffixes) {
        if (text.endsWith(suffix)) {
            text = text::blankTrim(text.chopped(suffix.size()));
            break;
        }
    }
    if (text.isEmpty()) return std::nullopt;

    const std::optional<qint64> number = wholeNumber(text);
    if (number && (*number == 5 || *number == 15 || *number == 60))
        return static_cast<int>(*number);
    return std::nullopt;
}

} // namespace razu::Palette
