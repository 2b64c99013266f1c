#include "core/day/HubSections.h"

#include "core/base/Text.h"
#include "core/day/HubRewindSection.h"
#include "core/day/Palette.h"

#include <QLocale>

#include <algorithm>
#include <variant>

namespace razu::HubViewModel {

namespace {

const QString kDot = QStringLiteral(" \u00b7 ");

// Outbox errors can be long messages; the row shows only their start.
constexpr int kErrorCharacters = 80;

QString plural(qint64 count, const QString& noun) {
    return QString::number(count) + QLatin1Char(' ') + noun +
           (count == 1 ? QString() : QStringLiteral("s"));
}

HubRow row(const QString& id, const QString& text, std::optional<QString> hint = std::nullopt,
           std::optional<HubAction> action = std::nullopt, bool dim = false) {
    HubRow r;
    r.id = id;
    r.text = text;
    r.hint = std::move(hint);
    r.action = std::move(action);
    r.dim = dim;
    return r;
}

// A chord's label as a row's hint: none when the chord cannot fire.
std::optional<QString> chord(const QString& label) {
    if (label.isEmpty()) return std::nullopt;
    return label;
}

std::optional<HubSection> section(const QString& id, const QString& title, QList<HubRow> rows) {
    if (rows.isEmpty()) return std::nullopt;
    return HubSection{id, title, std::move(rows)};
}

std::optional<HubAction> commandAction(const QString& id, const std::optional<DiaryStatus>& diary) {
    if (id == QLatin1String("razu-area")) return HubAction::captureArea();
    if (id == QLatin1String("razu-screen")) return HubAction::captureScreen();
    if (id == QLatin1String("clipboard")) return HubAction::captureClipboard();
    if (id == QLatin1String("settings")) return HubAction::openSettings();
    if (id == QLatin1String("open-board")) {
        if (diary) return HubAction::openBoard(diary->url);
        return std::nullopt;
    }
    if (id == QLatin1String("record")) return HubAction::meeting(MeetingVerb::record);
    if (id == QLatin1String("stop")) return HubAction::meeting(MeetingVerb::stop);
    return std::nullopt;
}

// Newest first; a stable sort, so equal times keep the order they came in.
template <typename T, typename Key> QList<T> newestFirst(QList<T> list, Key key) {
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return key(a) > key(b); });
    return list;
}

} // namespace

QList<HubSection> sections(const SectionInputs& in) {
    QList<HubSection> result;
    const auto append = [&](std::optional<HubSection> s) {
        if (s) result.append(std::move(*s));
    };
    const bool dayShown = in.signedIn && !in.sessionExpired;

    append(dnesSection(in.signedIn, in.statusLine, in.diary, in.unreachable, in.sessionExpired,
                       in.hints, in.now));
    if (dayShown)
        append(rewindSection(in.rewind, in.diary, in.unreachable, in.hints, in.now, in.calendar));

    const PaletteInput palette = Palette::parse(in.paletteText);
    if (const auto* command = std::get_if<PaletteInput::Command>(&palette.value)) {
        result.append(commandsSection(command->name, in.diary, in.hints));
    } else if (dayShown) {
        append(timelineSection(in.entries, in.promoted, in.calendar));
        append(daysSection(in.days, in.now, in.calendar));
    }

    append(activitySection(in.outbox, in.now));
    append(listeningSection(in.tray));
    append(recentSection(in.tray));
    result.append(captureSection(in.hints));
    return result;
}

std::optional<HubSection> dnesSection(bool signedIn, const QString& statusLine,
                                      const std::optional<DiaryStatus>& diary, bool unreachable,
                                      bool sessionExpired, const CaptureHints& hints,
                                      const QDateTime& now) {
    const QString title = QStringLiteral("DNES");
    const QString id = QStringLiteral("dnes");
    const QString signIn = QStringLiteral("sign in");
    if (!signedIn)
        return section(id, title,
                       {row(QStringLiteral("signed-out"), statusLine, signIn,
                            HubAction::openSettings(SettingsTab::account), true)});
    if (sessionExpired && !unreachable)
        return section(id, title,
                       {row(QStringLiteral("session-expired"),
                            QStringLiteral("session expired \u2014 sign in"), signIn,
                            HubAction::openSettings(SettingsTab::account), true)});

    QList<HubRow> rows;
    if (unreachable)
        rows << row(QStringLiteral("unreachable"),
                    QStringLiteral("brisquel unreachable \u2014 retrying quietly"), std::nullopt,
                    std::nullopt, true);
    if (diary && diary->exists) {
        rows << row(QStringLiteral("board"), diary->title, plural(diary->cards, "card"),
                    HubAction::openBoard(diary->url));
        if (diary->tavi != QLatin1String("idle")) {
            QString text = QStringLiteral("tavi ") + diary->tavi;
            if (diary->reviewNote) text += QStringLiteral(" \u2014 ") + *diary->reviewNote;
            rows << row(QStringLiteral("tavi"), text, std::nullopt,
                        HubAction::openBoard(diary->url), true);
        }
        if (const auto last = diary->lastEntryDate())
            rows << row(QStringLiteral("last-entry"),
                        QStringLiteral("last entry ") + ageLabel(*last, now) +
                            QStringLiteral(" ago"),
                        std::nullopt, std::nullopt, true);
    } else if (diary) {
        // Pointing at the area snap only where the desktop takes one.
        if (hints.snapsLimit)
            rows << row(QStringLiteral("no-snaps"), QStringLiteral("no snaps yet"), std::nullopt,
                        std::nullopt, true);
        else
            rows << row(QStringLiteral("no-snaps"), QStringLiteral("no snaps yet"),
                        chord(hints.area), HubAction::captureArea(), true);
    }
    return section(id, title, std::move(rows));
}

HubSection commandsSection(const QString& prefix, const std::optional<DiaryStatus>& diary,
                           const CaptureHints& hints) {
    QList<HubRow> rows;
    for (const PaletteCommand& command : Palette::suggestions(prefix, hints))
        rows << row(QStringLiteral("cmd-") + command.id, command.title,
                    command.hotkey.value_or(command.hint), commandAction(command.id, diary));
    if (rows.isEmpty())
        rows << row(QStringLiteral("no-command"), QStringLiteral("no such command"), std::nullopt,
                    std::nullopt, true);
    return HubSection{QStringLiteral("commands"), QStringLiteral("COMMANDS"), rows};
}

HubSection captureSection(const CaptureHints& hints) {
    QList<HubRow> rows;
    if (hints.snapsLimit) {
        rows << row(QStringLiteral("snaps-limit"), *hints.snapsLimit, std::nullopt, std::nullopt,
                    true);
    } else {
        rows << row(QStringLiteral("area"), QStringLiteral("razu area"), chord(hints.area),
                    HubAction::captureArea());
        rows << row(QStringLiteral("screen"), QStringLiteral("razu screen"), chord(hints.screen),
                    HubAction::captureScreen());
    }
    rows << row(QStringLiteral("clipboard"), QStringLiteral("razu clipboard"),
                chord(hints.clipboard), HubAction::captureClipboard());
    // The voice key is held, not tapped: a ready voice row has no action.
    if (hints.voiceReady)
        rows << row(QStringLiteral("voice"), QStringLiteral("voice note"),
                    hints.voice.isEmpty() ? std::nullopt
                                          : std::optional(QStringLiteral("hold ") + hints.voice));
    else
        rows << row(QStringLiteral("voice"),
                    QStringLiteral("voice \u2014 download model in Settings"), chord(hints.voice),
                    HubAction::openSettings(SettingsTab::voice), true);
    rows << row(QStringLiteral("meeting"), QStringLiteral("record meeting"), hints.meeting,
                HubAction::meeting(MeetingVerb::record));
    if (hints.desktopLimit)
        rows << row(QStringLiteral("desktop-limit"), *hints.desktopLimit, std::nullopt,
                    std::nullopt, true);
    return HubSection{QStringLiteral("capture"), QStringLiteral("CAPTURE"), rows};
}

StatusItemState statusItemState(qint64 buffered, qint64 myTurn) {
    return buffered > 0 || myTurn > 0 ? StatusItemState::attention : StatusItemState::plain;
}

QString statusItemTitle(qint64 buffered, qint64 myTurn) {
    if (buffered >= 1) return QStringLiteral("\u2726 ") + QString::number(buffered);
    if (myTurn > 0) return QStringLiteral("\u2726 \u2022");
    return QStringLiteral("\u2726");
}

std::optional<HubSection> timelineSection(const std::optional<QList<TodayEntry>>& entries,
                                          const QMap<QString, QString>& promoted,
                                          const QTimeZone& calendar) {
    if (!entries) return std::nullopt;
    const QString id = QStringLiteral("timeline");
    const QString title = QStringLiteral("TIMELINE");
    if (entries->isEmpty())
        return HubSection{id,
                          title,
                          {row(QStringLiteral("no-entries"), QStringLiteral("no entries yet"),
                               std::nullopt, std::nullopt, true)}};

    QList<HubRow> rows;
    for (const TodayEntry& entry :
         newestFirst(*entries, [](const TodayEntry& e) { return e.createdAt; })) {
        HubRow r = row(QStringLiteral("entry-") + entry.id, QString(), entry.timeLabel(calendar));
        if (entry.kind == QLatin1String("meeting")) {
            r.text = entry.glyph() + QLatin1Char(' ') + entry.meetingLine();
            std::optional<QString> task;
            if (entry.promotedTask)
                task = entry.promotedTask->url;
            else if (const auto it = promoted.constFind(entry.id); it != promoted.constEnd())
                task = *it;
            if (task) {
                r.action = HubAction::openBoard(*task);
                r.trail = QStringLiteral("\u2192 task");
            } else {
                r.action = HubAction::promote(entry.id);
                r.trail = QStringLiteral("promote");
            }
        } else {
            QString label = entry.caption.isEmpty() ? entry.kind : entry.caption;
            if (entry.kind == QLatin1String("todo") && !entry.todo.isEmpty()) {
                const auto done = std::count_if(entry.todo.cbegin(), entry.todo.cend(),
                                                [](const TodoItem& item) { return item.done; });
                label += kDot + QString::number(done) + QLatin1Char('/') +
                         QString::number(entry.todo.size());
            }
            r.text = entry.glyph() + QLatin1Char(' ') + label;
            r.face = entry.face;
        }
        rows << r;
    }
    return HubSection{id, title, rows};
}

std::optional<HubSection> daysSection(const QList<DayCell>& days, const QDateTime& now,
                                      const QTimeZone& calendar) {
    const QDate today = now.toTimeZone(calendar).date();
    const QDateTime startOfToday = today.startOfDay(calendar);
    const QDateTime windowStart = today.addDays(-3).startOfDay(calendar);
    if (!startOfToday.isValid() || !windowStart.isValid()) return std::nullopt;

    QList<DayCell> kept;
    for (const DayCell& cell : days)
        if (cell.date >= windowStart && cell.date < startOfToday) kept << cell;
    kept = newestFirst(kept, [](const DayCell& c) { return c.date; });
    if (kept.size() > 3) kept = kept.mid(0, 3);
    if (kept.isEmpty()) return std::nullopt;

    const QDate yesterday = today.addDays(-1);
    const QLocale locale;
    QList<HubRow> rows;
    for (const DayCell& cell : kept) {
        const QDate date = cell.date.toTimeZone(calendar).date();
        const QString name = yesterday.isValid() && date == yesterday
                                 ? QStringLiteral("yesterday")
                                 : locale.dayName(date.dayOfWeek(), QLocale::LongFormat).toLower();
        HubRow r = row(QStringLiteral("day-") + cell.dayKey, name, plural(cell.cards, "card"));
        if (cell.url) r.action = HubAction::openBoard(*cell.url);
        if (!cell.faces.isEmpty()) r.face = cell.faces.first();
        rows << r;
    }
    return HubSection{QStringLiteral("days"), QStringLiteral("DAYS"), rows};
}

std::optional<HubSection> activitySection(const OutboxSnapshot& outbox, const QDateTime& now) {
    const qint64 waiting = outbox.pendingCount - outbox.frameCount;
    const qint64 bytes = outbox.pendingBytes - outbox.frameBytes;
    if (waiting < 1 && !outbox.lastError) return std::nullopt;
    QList<HubRow> rows;
    if (waiting >= 1) {
        rows << row(QStringLiteral("summary"),
                    QString::number(waiting) + QStringLiteral(" buffered") + kDot +
                        byteLabel(bytes),
                    QStringLiteral("retry now"), HubAction::retryOutbox());
        for (const OutboxItemState& item : outbox.items)
            rows << row(QStringLiteral("item-") + item.id,
                        glyph(item.kind) + QLatin1Char(' ') + ageLabel(item.createdAt, now) + kDot +
                            byteLabel(item.sizeBytes),
                        retryLabel(item.attempts, item.nextRetry, now), std::nullopt, true);
    }
    if (outbox.lastError)
        rows << row(QStringLiteral("last-error"),
                    text::prefixCharacters(*outbox.lastError, kErrorCharacters), std::nullopt,
                    std::nullopt, true);
    return HubSection{QStringLiteral("activity"), QStringLiteral("ACTIVITY"), rows};
}

std::optional<HubSection> listeningSection(const std::optional<TrayState>& tray) {
    if (!tray) return std::nullopt;
    QList<HubRow> rows;
    for (const TrayBoardRow& board : tray->listening) {
        const QString mark = board.kind == QLatin1String("project") ? QStringLiteral("\u2237")
                                                                    : QStringLiteral("\u2317");
        std::optional<QString> hint;
        const qint64 waiting = board.questions + board.review;
        if (waiting >= 1)
            hint = QStringLiteral("\u25cf ") + QString::number(waiting);
        else if (board.work >= 1)
            hint = QString::number(board.work) + QStringLiteral(" open");
        rows << row(QStringLiteral("listen-") + board.url, mark + QLatin1Char(' ') + board.title,
                    hint, HubAction::openBoard(board.url));
    }
    return section(QStringLiteral("listening"), QStringLiteral("LISTENING"), rows);
}

std::optional<HubSection> recentSection(const std::optional<TrayState>& tray) {
    if (!tray) return std::nullopt;
    QList<HubRow> rows;
    for (const TrayBoardRow& board : tray->recent)
        rows << row(QStringLiteral("recent-") + board.url, board.title, std::nullopt,
                    HubAction::openBoard(board.url));
    return section(QStringLiteral("recent"), QStringLiteral("RECENT"), rows);
}

std::optional<TodayEntry> latestMeeting(const std::optional<QList<TodayEntry>>& entries) {
    if (!entries) return std::nullopt;
    std::optional<TodayEntry> latest;
    for (const TodayEntry& entry : *entries) {
        if (entry.kind != QLatin1String("meeting")) continue;
        if (!latest || entry.createdAt > latest->createdAt) latest = entry;
    }
    return latest;
}

} // namespace razu::HubViewModel
