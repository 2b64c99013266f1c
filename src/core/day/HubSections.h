#pragma once

#include "core/day/DayWire.h"
#include "core/day/HubModel.h"
#include "core/day/Today.h"
#include "core/day/TrayModel.h"
#include "core/service/OutboxTypes.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace razu::HubViewModel {

// Everything the hub knows, as the assembly of its sections reads it.
struct SectionInputs {
    bool signedIn = false;                            // an access token is in force
    QString statusLine;                               // the account's line, shown when signed out
    std::optional<DiaryStatus> diary;                 // absent until fetched
    bool unreachable = false;                         // the refresh breaker is open
    bool sessionExpired = false;                      // the service rejected the token in force
    OutboxSnapshot outbox;                            // the outbox's items and counters
    std::optional<RewindRowInput> rewind;             // absent before the capture engine reported
    std::optional<TrayState> tray;                    // absent until fetched
    std::optional<QList<TodayEntry>> entries;         // absent until fetched
    QList<DayCell> days;                              // the past days to show
    QMap<QString, QString> promoted;                  // meeting card id -> task URL, this run
    QString paletteText;                              // the palette field as it stands
    CaptureHints hints;                               // hot-key labels and voice readiness
    QDateTime now;                                    // the current time
    QTimeZone calendar = QTimeZone::systemTimeZone(); // day boundaries and clock labels
};

// The hub's sections in their fixed order: the day at a glance ("dnes"), Rewind, then the
// commands while a "/command" is typed or else today's timeline and the last days, then
// the waiting snaps, the listened and the recent boards, and the capture rows. The day's
// own sections need a valid sign-in; the commands and the capture rows never do.
QList<HubSection> sections(const SectionInputs& inputs);

// "dnes" / "DNES": the sign-in or session problem, the unreachable note, and today's board
// with the assistant's state and the last entry's age (or the invitation to snap). Nothing
// when there is no row: signed in, reachable, diary not fetched yet.
std::optional<HubSection> dnesSection(bool signedIn, const QString& statusLine,
                                      const std::optional<DiaryStatus>& diary, bool unreachable,
                                      bool sessionExpired, const CaptureHints& hints,
                                      const QDateTime& now);

// "commands" / "COMMANDS": the palette commands matching the typed name, each row with its
// action where it has one of its own; the others ("cmd-" rows without an action) are run
// by the hub store. A lone dimmed "no-command" row when nothing matches.
HubSection commandsSection(const QString& prefix, const std::optional<DiaryStatus>& diary,
                           const CaptureHints& hints);

// "capture" / "CAPTURE": area, screen, clipboard, voice and meeting.
HubSection captureSection(const CaptureHints& hints);

// The dot of the status item: attention while snaps wait or something waits on the user.
StatusItemState statusItemState(qint64 buffered, qint64 myTurn);
// "✦ 3" with snaps waiting, "✦ •" when only the user's turn waits, else "✦".
QString statusItemTitle(qint64 buffered, qint64 myTurn);

// "timeline" / "TIMELINE": today's entries, newest first (equal times keep the reply's
// order). Nothing before today was fetched; a dimmed "no-entries" row for an empty day.
// Meeting rows open their task or offer to promote it.
std::optional<HubSection> timelineSection(const std::optional<QList<TodayEntry>>& entries,
                                          const QMap<QString, QString>& promoted,
                                          const QTimeZone& calendar);

// "days" / "DAYS": up to three of the three calendar days before today, newest first,
// named "yesterday" or by their weekday in the user's language, in lower case.
std::optional<HubSection> daysSection(const QList<DayCell>& days, const QDateTime& now,
                                      const QTimeZone& calendar);

// "activity" / "ACTIVITY": the snaps waiting in the outbox (Rewind frames left out) and
// the outbox's last error.
std::optional<HubSection> activitySection(const OutboxSnapshot& outbox, const QDateTime& now);

// "listening" / "LISTENING": the boards and projects this machine listens to.
std::optional<HubSection> listeningSection(const std::optional<TrayState>& tray);

// "recent" / "RECENT": the user's other recent boards.
std::optional<HubSection> recentSection(const std::optional<TrayState>& tray);

// Today's latest meeting entry (kind exactly "meeting"); the first listed of equal times.
std::optional<TodayEntry> latestMeeting(const std::optional<QList<TodayEntry>>& entries);

} // namespace razu::HubViewModel
