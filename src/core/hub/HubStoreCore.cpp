#include "core/hub/HubStoreCore.h"

#include "core/base/Defaults.h"
#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/day/HubSections.h"
#include "core/day/RoundVerdict.h"
#include "core/hub/HubRequests.h"

#include <QLocale>

#include <algorithm>
#include <variant>

namespace razu {

namespace {

// The live stream's waits grow to this and stay there.
constexpr double kMaxLiveWait = 30;
// Event lines closer together than this make one refresh.
constexpr double kLiveDebounce = 0.25;
constexpr double kSearchDebounce = 0.3;
constexpr double kTaviNoteSeconds = 90;

const QString kSummarize = QStringLiteral("summarize");
const QString kPromoteLine = QStringLiteral("/promote ");
const QString kRememberLine = QStringLiteral("/remember ");
const QString kSessionExpired = QStringLiteral("session expired \u2014 sign in");
const QString kNotSignedIn = QStringLiteral("not signed in");

bool isCommand(const PaletteInput& input) {
    return std::holds_alternative<PaletteInput::Command>(input.value);
}

bool refusal(const std::optional<int>& status) {
    return status == 401 || status == 403;
}

// The body of an answer for errorLine: only an HTTP answer has one.
std::optional<QByteArray> bodyOf(const HubResponse& response) {
    if (!response.status) return std::nullopt;
    return response.body;
}

} // namespace

// One refresh round: what its answers said so far, how many are still out, and the token
// it was sent with.
struct HubStoreCore::Round {
    RoundFacts facts;
    int pending = 0;
    std::optional<QString> token;
};

// The live stream of today's board: one connection at a time, a pause between them.
struct HubStoreCore::Live {
    quint64 generation = 0;
    HubRequest request;
    std::optional<QString> token;
    double backoff = 1;
    bool open = false; // the current connection answered 200
    EventLines lines;
    std::unique_ptr<HubTransport::Stream> stream;
};

HubStoreCore::HubStoreCore(AccountAccess account, std::unique_ptr<HubTransport> transport,
                           OutboxSnapshot snapshot, CaptureHints hints, Environment environment)
    : hints(std::move(hints))
    , account_(std::move(account))
    , transport_(std::move(transport))
    , env_(std::move(environment))
    , lastSnapshot_(std::move(snapshot)) {
    RAZU_ASSERT_MAIN_THREAD();
    wasSignedIn_ = signedIn();
    rebuild();
}

HubStoreCore::~HubStoreCore() {
    *alive_ = false;
    // The stream before the transport it runs on.
    live_.reset();
    transport_.reset();
}

bool HubStoreCore::signedIn() const {
    return account_.token && account_.token().has_value();
}

void HubStoreCore::arm(Pending& slot, double seconds, std::function<void()> work) {
    const quint64 ticket = ++slot.ticket;
    slot.armed = true;
    Pending* const target = &slot;
    env_.scheduler->after(seconds, [alive = alive_, target, ticket, work = std::move(work)] {
        onMainNow([alive, target, ticket, work] {
            if (!*alive || target->ticket != ticket) return;
            target->armed = false;
            work();
        });
    });
}

void HubStoreCore::cancel(Pending& slot) {
    ++slot.ticket;
    slot.armed = false;
}

std::optional<HubRequest> HubStoreCore::request(const QString& relative,
                                                const std::optional<QString>& token,
                                                const QByteArray& method) const {
    const std::optional<QUrl> url = HubRequests::resolve(account_.baseURL(), relative);
    if (!url) return std::nullopt;
    HubRequest r;
    r.method = method;
    r.url = *url;
    r.bearer = token;
    r.timeoutSeconds = env_.timeoutSeconds;
    return r;
}

void HubStoreCore::send(const std::optional<HubRequest>& request,
                        std::function<void(const HubResponse&)> done) {
    auto guarded = [alive = alive_, done = std::move(done)](const HubResponse& response) {
        if (*alive) done(response);
    };
    if (!request) {
        // Not on the service's origin: nothing leaves, and the caller hears of it as of a
        // request that got no answer, on a later turn like any answer.
        onMain([guarded] { guarded(HubResponse{}); });
        return;
    }
    transport_->send(*request, std::move(guarded));
}

void HubStoreCore::rejected(const std::optional<QString>& token) {
    // Once per token, so the credentials are read afresh only once.
    if (expiry_.reject(token) && account_.invalidateToken) account_.invalidateToken();
}

// Polling ----------------------------------------------------------------------------------

double HubStoreCore::interval() const {
    const bool snapsWaiting = lastSnapshot_.pendingCount - lastSnapshot_.frameCount >= 1;
    if (!panelVisible && !snapsWaiting) return 90;
    if (breaker_.isOpen()) return 90;
    if (expiry_.isExpired(account_.token ? account_.token() : std::nullopt)) return 90;
    return 30;
}

QString HubStoreCore::headerDate() const {
    const QDate today = env_.clock->now().toTimeZone(env_.calendar).date();
    return QLocale().toString(today, QStringLiteral("dddd d. M."));
}

void HubStoreCore::startPolling() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!signedIn()) {
        cancel(poll_);
        return;
    }
    const bool recent =
        lastRefreshAttempt_ && lastRefreshAttempt_->msecsTo(env_.clock->now()) < minRoundGap * 1000;
    if (!poll_.armed && !recent) refresh();
    scheduleNext();
}

void HubStoreCore::scheduleNext() {
    RAZU_ASSERT_MAIN_THREAD();
    cancel(poll_);
    if (!signedIn()) return;
    arm(poll_, interval(), [this] {
        refresh();
        scheduleNext();
    });
}

void HubStoreCore::panelOpened() {
    RAZU_ASSERT_MAIN_THREAD();
    panelVisible = true;
    const bool recent =
        lastRefreshAttempt_ && lastRefreshAttempt_->msecsTo(env_.clock->now()) < minRoundGap * 1000;
    if (!recent) refresh();
    startPolling();
    startLive();
    rebuild();
}

void HubStoreCore::refresh() {
    RAZU_ASSERT_MAIN_THREAD();
    if (isRefreshing_) return;
    const std::optional<QString> token = account_.token ? account_.token() : std::nullopt;
    if (!token) {
        rebuild();
        return;
    }
    isRefreshing_ = true;
    const QDateTime now = env_.clock->now();
    lastRefreshAttempt_ = now;

    // The three days before today, by the calendar.
    std::optional<QString> daysPath;
    const QDate today = now.toTimeZone(env_.calendar).date();
    const QDateTime from = today.addDays(-3).startOfDay(env_.calendar);
    const QDateTime to = today.addDays(-1).startOfDay(env_.calendar);
    if (from.isValid() && to.isValid())
        daysPath = HubRequests::daysPath(DaysResponse::key(from, env_.calendar),
                                         DaysResponse::key(to, env_.calendar));

    auto round = std::make_shared<Round>();
    round->token = token;
    round->pending = daysPath ? 4 : 3;

    startLeg(round, HubRequests::statusPath(), [this](const QByteArray& body) {
        auto status = DiaryStatus::decode(body);
        if (!status) return false;
        diary_ = std::move(status);
        return true;
    });
    startLeg(round, HubRequests::todayPath(), [this](const QByteArray& body) {
        auto value = TodayResponse::decode(body);
        if (!value) return false;
        today_ = std::move(value);
        if (today_->exists && (!liveBoard_ || *liveBoard_ != today_->board)) {
            stopLive();
            startLive();
        }
        if (today_->tavi != QLatin1String("idle")) {
            // The assistant took the request up: the note that it would has served.
            cancel(taviNoteExpiry_);
            if (taviNote_) {
                taviNote_.reset();
                published();
            }
        }
        return true;
    });
    if (daysPath)
        startLeg(round, *daysPath, [this](const QByteArray& body) {
            auto value = DaysResponse::decode(body);
            if (!value) return false;
            days_ = std::move(value);
            return true;
        });
    startLeg(round, HubRequests::trayPath(), [this](const QByteArray& body) {
        const auto payload = TrayPayload::decode(body);
        if (!payload) return false;
        TrayState state = TrayState::assemble(account_.origin(), env_.hostName, *payload);
        // The first tray after a start or a sign-in change only sets the baseline.
        if (prevMyTurn_)
            for (const MyTurnIncrease& increase :
                 TrayState::myTurnIncreases(*prevMyTurn_, state.listening))
                if (onMyTurn) onMyTurn(increase);
        prevMyTurn_ = state.myTurnByURL();
        tray_ = std::move(state);
        return true;
    });
}

void HubStoreCore::startLeg(const std::shared_ptr<Round>& round, const QString& path,
                            std::function<bool(const QByteArray&)> decode) {
    send(request(path, round->token), [this, round, decode](const HubResponse& response) {
        if (!response.status)
            round->facts.noteNoResponse();
        else
            round->facts.noteStatus(*response.status, *response.status == 200 &&
                                                          !response.body.isEmpty() &&
                                                          decode(response.body));
        if (--round->pending == 0) endRound(*round);
    });
}

void HubStoreCore::endRound(const Round& round) {
    isRefreshing_ = false;
    switch (round.facts.verdict()) {
    case RoundVerdict::reachable:
        breaker_.recordSuccess();
        expiry_.clear();
        break;
    case RoundVerdict::unreachable:
        breaker_.recordFailure();
        break;
    case RoundVerdict::credentialRejected:
        breaker_.recordSuccess();
        rejected(round.token);
        break;
    }
    rebuild();
    if (refreshAgain_) {
        refreshAgain_ = false;
        refresh();
    }
}

void HubStoreCore::refreshSoon() {
    if (isRefreshing_)
        refreshAgain_ = true;
    else
        refresh();
}

QList<DayCell> HubStoreCore::dayCells() const {
    if (!days_) return {};
    return days_->cells(env_.calendar, HubRequests::workspacePrefix(today_, diary_));
}

void HubStoreCore::rebuild() {
    RAZU_ASSERT_MAIN_THREAD();
    const std::optional<QString> token = account_.token ? account_.token() : std::nullopt;
    HubViewModel::SectionInputs in;
    in.signedIn = token.has_value();
    in.statusLine = account_.statusLine ? account_.statusLine() : QString();
    in.diary = diary_;
    in.unreachable = breaker_.isOpen();
    in.sessionExpired = expiry_.isExpired(token);
    in.outbox = lastSnapshot_;
    if (rewind_) in.rewind = rewind_->withBuffered(lastSnapshot_);
    in.tray = tray_;
    if (today_) in.entries = today_->entries;
    in.days = dayCells();
    in.promoted = promoted_;
    in.paletteText = paletteText_;
    in.hints = hints;
    in.now = env_.clock->now();
    in.calendar = env_.calendar;
    sections_ = HubViewModel::sections(in);
    if (selectedIndex_ && *selectedIndex_ >= selectable().size()) selectedIndex_.reset();
    published();
    if (onChange) onChange();
}

// Changes from the shell ------------------------------------------------------------------

void HubStoreCore::outboxChanged(const OutboxSnapshot& snapshot) {
    RAZU_ASSERT_MAIN_THREAD();
    const qint64 before = lastSnapshot_.pendingCount - lastSnapshot_.frameCount;
    lastSnapshot_ = snapshot;
    rebuild();
    const qint64 after = lastSnapshot_.pendingCount - lastSnapshot_.frameCount;
    if (after < 1 && before < 1) return;
    // Something other than frames waits: poll at the quick pace even with the panel shut.
    startPolling();
    // An item landed or left: the day shows it.
    if (after < before) refreshSoon();
}

void HubStoreCore::forgetDayData() {
    diary_.reset();
    today_.reset();
    days_.reset();
    tray_.reset();
    prevMyTurn_.reset();
    breaker_ = Breaker(breakerThreshold);
    expiry_.clear();
    lastRefreshAttempt_.reset();
    stopLive();
}

void HubStoreCore::accountChanged() {
    RAZU_ASSERT_MAIN_THREAD();
    const bool now = signedIn();
    if (now != wasSignedIn_) {
        wasSignedIn_ = now;
        forgetDayData();
    }
    rebuild();
    startPolling();
    startLive();
}

void HubStoreCore::meetingChanged(const std::optional<MeetingStripState>& state) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!state) setMeetingTitle(QString());
    meeting_ = state;
    published();
}

void HubStoreCore::setMeetingTitle(const QString& title) {
    RAZU_ASSERT_MAIN_THREAD();
    if (title == meetingTitle_) return;
    meetingTitle_ = title;
    published();
    if (onMeetingTitle) onMeetingTitle(meetingTitle_);
}

void HubStoreCore::rewindChanged(const RewindRowInput& input) {
    RAZU_ASSERT_MAIN_THREAD();
    if (rewind_ && *rewind_ == input) return;
    rewind_ = input;
    rebuild();
}

void HubStoreCore::setTaviNote(const std::optional<QString>& note) {
    RAZU_ASSERT_MAIN_THREAD();
    cancel(taviNoteExpiry_);
    taviNote_ = note;
    published();
    if (note)
        arm(taviNoteExpiry_, kTaviNoteSeconds, [this] {
            taviNote_.reset();
            published();
        });
}

// The live stream -------------------------------------------------------------------------

void HubStoreCore::startLive() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!panelVisible || live_ || !today_ || !today_->exists) return;
    const std::optional<QString> token = account_.token ? account_.token() : std::nullopt;
    if (!token || expiry_.isExpired(token)) return;
    std::optional<HubRequest> r = request(HubRequests::eventsPath(today_->board), token);
    if (!r) return;
    r->timeoutSeconds = env_.liveTimeoutSeconds;
    liveBoard_ = today_->board;
    live_ = std::make_unique<Live>();
    live_->generation = ++liveGeneration_;
    live_->request = *r;
    live_->token = token;
    liveConnect();
}

void HubStoreCore::stopLive() {
    RAZU_ASSERT_MAIN_THREAD();
    live_.reset();
    liveBoard_.reset();
    cancel(liveDebounce_);
}

void HubStoreCore::liveConnect() {
    const quint64 generation = live_->generation;
    live_->open = false;
    live_->lines.clear();
    HubTransport::StreamEvents events;
    events.onStatus = [this, alive = alive_, generation](int status) {
        if (*alive) liveStatus(generation, status);
    };
    events.onData = [this, alive = alive_, generation](const QByteArray& chunk) {
        if (*alive) liveData(generation, chunk);
    };
    events.onEnd = [this, alive = alive_, generation](bool failed) {
        if (*alive) liveEnd(generation, failed);
    };
    live_->stream = transport_->open(live_->request, std::move(events));
}

void HubStoreCore::liveStatus(quint64 generation, int status) {
    if (!live_ || live_->generation != generation) return;
    if (status == 401 || status == 403) {
        const std::optional<QString> token = live_->token;
        live_.reset();
        liveBoard_.reset();
        rejected(token);
        return;
    }
    if (status == 200) {
        live_->open = true;
        return;
    }
    livePause(live_->backoff);
}

void HubStoreCore::liveData(quint64 generation, const QByteArray& chunk) {
    if (!live_ || live_->generation != generation || !live_->open) return;
    for (const QByteArray& line : live_->lines.append(chunk))
        if (line.startsWith("data:")) liveEvent();
    // A line that never ends is no event stream: the connection goes and is made again
    // after the back-off.
    if (live_->lines.overflowed()) livePause(live_->backoff);
}

void HubStoreCore::liveEnd(quint64 generation, bool failed) {
    if (!live_ || live_->generation != generation) return;
    if (!live_->open) {
        livePause(live_->backoff);
        return;
    }
    // The last line of a body that ended without a line break is still a line.
    if (!failed)
        if (const auto line = live_->lines.finish(); line && line->startsWith("data:")) liveEvent();
    // A stream that was open is reopened soon, whatever ended it.
    livePause(1);
}

void HubStoreCore::livePause(double wait) {
    live_->stream.reset();
    live_->open = false;
    const quint64 generation = live_->generation;
    env_.scheduler->after(wait, [this, alive = alive_, generation, wait] {
        onMainNow([this, alive, generation, wait] {
            if (!*alive || !live_ || live_->generation != generation) return;
            live_->backoff = std::min(2 * wait, kMaxLiveWait);
            liveConnect();
        });
    });
}

void HubStoreCore::liveEvent() {
    arm(liveDebounce_, kLiveDebounce, [this] { refreshSoon(); });
}

// The palette -----------------------------------------------------------------------------

void HubStoreCore::setPaletteText(const QString& text) {
    RAZU_ASSERT_MAIN_THREAD();
    if (text == paletteText_) return;
    paletteText_ = text;
    paletteChanged();
}

void HubStoreCore::paletteChanged() {
    selectedIndex_.reset();
    stagedCommand_.reset();
    cancel(hintExpiry_);
    paletteHint_.reset();
    cancel(searchDebounce_);
    const PaletteInput input = Palette::parse(paletteText_);
    if (const auto* search = std::get_if<PaletteInput::Search>(&input.value)) {
        searchPending_ = true;
        // Results already shown stay until new ones replace them.
        if (!searchRows_) searchRows_ = QList<HubRow>{};
        arm(searchDebounce_, kSearchDebounce, [this, query = search->query] { runSearch(query); });
    } else {
        searchRows_.reset();
        searchPending_ = false;
        // A search still in flight is answered into nothing.
        ++searchGeneration_;
    }
    rebuild();
}

void HubStoreCore::clearPalette() {
    RAZU_ASSERT_MAIN_THREAD();
    stagedCommand_.reset();
    selectedIndex_.reset();
    if (!paletteText_.isEmpty()) {
        setPaletteText(QString());
        return;
    }
    cancel(hintExpiry_);
    paletteHint_.reset();
    rebuild();
}

bool HubStoreCore::escape() {
    RAZU_ASSERT_MAIN_THREAD();
    if (paletteText_.isEmpty()) return false;
    clearPalette();
    return true;
}

void HubStoreCore::setHint(const std::optional<QString>& text, std::optional<double> ttl) {
    RAZU_ASSERT_MAIN_THREAD();
    cancel(hintExpiry_);
    paletteHint_ = text;
    published();
    if (text && ttl)
        arm(hintExpiry_, *ttl, [this] {
            paletteHint_.reset();
            published();
        });
}

QList<HubRow> HubStoreCore::selectable() const {
    QList<HubRow> rows;
    if (searchRows_) {
        for (const HubRow& row : *searchRows_)
            if (row.action) rows << row;
        return rows;
    }
    if (!isCommand(Palette::parse(paletteText_))) return rows;
    for (const HubSection& section : sections_)
        if (section.id == QLatin1String("commands"))
            for (const HubRow& row : section.rows)
                if (row.id != QLatin1String("no-command")) rows << row;
    return rows;
}

void HubStoreCore::moveSelection(int step) {
    RAZU_ASSERT_MAIN_THREAD();
    const qsizetype count = selectable().size();
    if (count == 0) return;
    if (!selectedIndex_) {
        selectedIndex_ = step > 0 ? 0 : static_cast<int>(count - 1);
    } else {
        const qsizetype next = qsizetype(*selectedIndex_) + step;
        if (next < 0)
            selectedIndex_.reset();
        else
            selectedIndex_ = static_cast<int>(std::min(next, count - 1));
    }
    published();
}

void HubStoreCore::completeCommand() {
    RAZU_ASSERT_MAIN_THREAD();
    const QList<HubRow> rows = selectable();
    if (!isCommand(Palette::parse(paletteText_)) || rows.isEmpty()) return;
    const qsizetype index = std::min<qsizetype>(selectedIndex_.value_or(0), rows.size() - 1);
    QString id = rows[index].id;
    if (id.startsWith(QLatin1String("cmd-"))) id = id.mid(4);
    setPaletteText(QLatin1Char('/') + id + QLatin1Char(' '));
}

void HubStoreCore::submit() {
    RAZU_ASSERT_MAIN_THREAD();
    const QList<HubRow> rows = selectable();
    if (selectedIndex_ && *selectedIndex_ < rows.size()) {
        activate(rows[*selectedIndex_]);
        return;
    }
    const PaletteInput input = Palette::parse(paletteText_);
    if (const auto* capture = std::get_if<PaletteInput::Capture>(&input.value)) {
        act(HubAction::capture(capture->capture));
        clearPalette();
    } else if (const auto* command = std::get_if<PaletteInput::Command>(&input.value)) {
        runCommand(command->name, command->args);
    } else if (std::holds_alternative<PaletteInput::Search>(input.value)) {
        if (!rows.isEmpty()) activate(rows.first());
    }
}

void HubStoreCore::activate(const HubRow& row) {
    RAZU_ASSERT_MAIN_THREAD();
    if (row.action) {
        act(*row.action);
        clearPalette();
        return;
    }
    if (!row.id.startsWith(QLatin1String("cmd-"))) return;
    const PaletteInput input = Palette::parse(paletteText_);
    const auto* command = std::get_if<PaletteInput::Command>(&input.value);
    runCommand(row.id.mid(4), command ? command->args : QString());
}

void HubStoreCore::act(const HubAction& action) {
    if (onAction) onAction(action);
}

void HubStoreCore::runSearch(const QString& query) {
    RAZU_ASSERT_MAIN_THREAD();
    const std::optional<QString> token = account_.token ? account_.token() : std::nullopt;
    if (!token) {
        searchRows_ = QList<HubRow>{};
        searchPending_ = false;
        rebuild();
        return;
    }
    const quint64 generation = ++searchGeneration_;
    const QString path =
        HubRequests::searchPath(HubRequests::workspacePrefix(today_, diary_), query);
    send(request(path, token), [this, generation, token](const HubResponse& response) {
        if (generation != searchGeneration_) return;
        searchPending_ = false;
        if (response.status == 200) {
            if (const auto envelope = HubRequests::SearchEnvelope::decode(response.body)) {
                searchRows_ = HubRequests::searchRows(*envelope);
                rebuild();
                return;
            }
        } else if (refusal(response.status)) {
            rejected(token);
        }
        searchRows_ = QList<HubRow>{
            HubRequests::searchErrorRow(response.status.value_or(0), bodyOf(response))};
        rebuild();
    });
}

void HubStoreCore::runCommand(const QString& name, const QString& args) {
    RAZU_ASSERT_MAIN_THREAD();
    const QList<PaletteCommand> candidates = Palette::suggestions(name, hints);
    if (candidates.isEmpty()) {
        setHint(QStringLiteral("no such command"));
        return;
    }
    std::optional<PaletteCommand> command;
    for (const PaletteCommand& candidate : candidates)
        if (candidate.id == name) command = candidate;
    if (!command && candidates.size() == 1) command = candidates.first();
    if (!command) {
        setHint(QStringLiteral("\u2193 pick one, Tab completes"));
        return;
    }

    const QString& id = command->id;
    const auto run = [this](const HubAction& action) {
        act(action);
        clearPalette();
    };
    if (id == QLatin1String("razu-area")) {
        run(HubAction::captureArea());
    } else if (id == QLatin1String("razu-screen")) {
        run(HubAction::captureScreen());
    } else if (id == QLatin1String("clipboard")) {
        run(HubAction::captureClipboard());
    } else if (id == QLatin1String("settings")) {
        run(HubAction::openSettings());
    } else if (id == QLatin1String("open-board")) {
        if (today_ && today_->exists)
            run(HubAction::openBoard(today_->url));
        else if (diary_ && diary_->exists)
            run(HubAction::openBoard(diary_->url));
        else
            setHint(QStringLiteral("no board yet \u2014 snap something first"));
    } else if (id == QLatin1String("voice")) {
        // Voice notes are held on their chord; without one there is no way to take them.
        setHint(hints.voice.isEmpty()
                    ? QStringLiteral("voice notes need their hot key, which this desktop does "
                                     "not offer")
                    : QStringLiteral("hold ") + hints.voice + QStringLiteral(" to talk"),
                4);
    } else if (id == QLatin1String("record")) {
        if (!meeting_)
            run(HubAction::meeting(MeetingVerb::record));
        else
            setHint(alreadyRecordingHint, 4);
    } else if (id == QLatin1String("stop")) {
        if (!meeting_)
            setHint(QStringLiteral("no meeting is recording \u2014 /record starts one"), 4);
        else
            run(HubAction::meeting(MeetingVerb::stop));
    } else if (id == QLatin1String("pause") || id == QLatin1String("resume")) {
        const bool pause = id == QLatin1String("pause");
        if (!meeting_)
            rewindVerb(id);
        else if (pause && meeting_->paused)
            setHint(QStringLiteral("the meeting is already paused"), 4);
        else if (!pause && !meeting_->paused)
            setHint(QStringLiteral("the meeting is recording"), 4);
        else
            run(HubAction::meeting(MeetingVerb::pause));
    } else if (id == QLatin1String("rewind")) {
        rewindVerb(args.toLower());
    } else if (id == QLatin1String("forget")) {
        const std::optional<int> minutes = Palette::forgetMinutes(args);
        if (!rewindActive())
            setHint(QStringLiteral("rewind is off \u2014 nothing to forget"), 4);
        else if (!minutes)
            setHint(QStringLiteral("/forget 5, 15 or 60 (minutes)"), 4);
        else
            run(HubAction::rewind(RewindVerb::forget(*minutes)));
    } else if (id == QLatin1String("promote")) {
        promoteVerb(args);
    } else if (id == QLatin1String("yesterday")) {
        openYesterday();
    } else if (id == kSummarize) {
        summarize();
    } else if (id == QLatin1String("remember")) {
        remember(args);
    } else {
        setHint(QStringLiteral("no such command"));
    }
}

bool HubStoreCore::rewindActive() const {
    if (rewind_ && rewind_->enabled) return true;
    if (diary_ && diary_->rewind) return diary_->rewind->enabled;
    return false;
}

void HubStoreCore::rewindVerb(const QString& verb) {
    if (verb.isEmpty() || verb == QLatin1String("open")) {
        act(HubAction::rewind(RewindVerb::open()));
        clearPalette();
        return;
    }
    const bool pause = verb == QLatin1String("pause");
    if (!pause && verb != QLatin1String("resume")) {
        setHint(QStringLiteral("/rewind, /rewind pause or /rewind resume"), 4);
        return;
    }
    if (!rewindActive()) {
        setHint(QStringLiteral("rewind is off \u2014 turn it on in Settings \u2192 Rewind"), 4);
        return;
    }
    const bool paused = rewind_ && rewind_->verdict.kind() == RewindGate::Verdict::Kind::paused;
    if (pause && paused) {
        setHint(QStringLiteral("rewind is already paused"), 4);
    } else if (pause) {
        act(HubAction::rewind(RewindVerb::pause()));
        clearPalette();
    } else if (paused) {
        act(HubAction::rewind(RewindVerb::resume()));
        clearPalette();
    } else {
        setHint(QStringLiteral("rewind is not paused"), 4);
    }
}

void HubStoreCore::promoteVerb(const QString& args) {
    const PromoteVerb verb = PromoteVerb::resolve(args, promoteTarget());
    switch (verb.kind()) {
    case PromoteVerb::Kind::invalid:
        setHint(PromoteVerb::invalidHint.toString());
        return;
    case PromoteVerb::Kind::needsTarget:
        if (paletteText_ != kPromoteLine) setPaletteText(kPromoteLine);
        setHint(PromoteVerb::needsTargetHint.toString());
        return;
    case PromoteVerb::Kind::promote:
        break;
    }
    const PromoteTarget target = *verb.target();
    if (verb.remember() && env_.defaults) target.remember(*env_.defaults);
    const std::optional<TodayEntry> meeting =
        HubViewModel::latestMeeting(today_ ? std::optional(today_->entries) : std::nullopt);
    if (!meeting) {
        setHint(verb.remember() ? QStringLiteral("target remembered: ") + target.label() +
                                      QStringLiteral(" \u2014 no meeting today yet")
                                : QStringLiteral("no meeting today yet \u2014 /record starts one"),
                5);
        return;
    }
    std::optional<QString> task;
    if (meeting->promotedTask)
        task = meeting->promotedTask->url;
    else if (const auto it = promoted_.constFind(meeting->id); it != promoted_.constEnd())
        task = *it;
    if (task) {
        act(HubAction::openBoard(*task));
        clearPalette();
        return;
    }
    clearPalette();
    promote(meeting->id, target);
}

void HubStoreCore::openYesterday() {
    const QDate yesterday = env_.clock->now().toTimeZone(env_.calendar).date().addDays(-1);
    const QDateTime start = yesterday.startOfDay(env_.calendar);
    if (!start.isValid()) return;
    const QString key = DaysResponse::key(start, env_.calendar);
    std::optional<DaysResponse::Day> day;
    if (days_)
        for (const DaysResponse::Day& candidate : days_->days)
            if (candidate.date == key) {
                day = candidate;
                break;
            }
    if (!day) {
        setHint(QStringLiteral("yesterday is not loaded yet"));
        return;
    }
    act(HubAction::openBoard(HubRequests::workspacePrefix(today_, diary_) +
                             QStringLiteral("/boards/") + day->board));
    clearPalette();
}

// Calls of the store's own ----------------------------------------------------------------

void HubStoreCore::summarize() {
    RAZU_ASSERT_MAIN_THREAD();
    if (stagedCommand_ != kSummarize) {
        stagedCommand_ = kSummarize;
        setHint(QStringLiteral("summarize today \u2014 Return to confirm"));
        return;
    }
    stagedCommand_.reset();
    const std::optional<QString> token = account_.token ? account_.token() : std::nullopt;
    if (!token || (!today_ && !diary_)) {
        setHint(kNotSignedIn);
        return;
    }
    const QString date = today_ ? today_->date : diary_->date;
    send(request(HubRequests::summarizePath(date), token, "POST"),
         [this, token](const HubResponse& response) {
             const int status = response.status.value_or(0);
             if (status == 200 || status == 202) {
                 clearPalette();
                 setTaviNote(QStringLiteral("tavi is summarizing\u2026"));
             } else if (refusal(response.status)) {
                 rejected(token);
                 setHint(kSessionExpired);
             } else if (status == 422) {
                 setHint(QStringLiteral("nothing to summarize yet"));
             } else if (status == 501) {
                 setHint(QStringLiteral("tavi is not configured on this server"));
             } else {
                 setHint(errorLine(status, bodyOf(response)));
             }
         });
}

void HubStoreCore::remember(const QString& text) {
    RAZU_ASSERT_MAIN_THREAD();
    const QString trimmed = text::fullTrim(text);
    if (trimmed.isEmpty()) {
        if (paletteText_ != kRememberLine) setPaletteText(kRememberLine);
        setHint(QStringLiteral("/remember <text> \u2014 what should tavi keep?"));
        return;
    }
    const std::optional<QString> token = account_.token ? account_.token() : std::nullopt;
    if (!token) {
        setHint(kNotSignedIn);
        return;
    }
    std::optional<HubRequest> r = request(HubRequests::rememberPath(), token, "POST");
    if (r) {
        r->contentType = "application/json";
        r->body = HubRequests::rememberBody(trimmed);
    }
    send(r, [this, token](const HubResponse& response) {
        const int status = response.status.value_or(0);
        if (status == 200 || status == 201) {
            clearPalette();
            setHint(QStringLiteral("remembered \u2192 Inbox"), 3);
        } else if (refusal(response.status)) {
            rejected(token);
            setHint(kSessionExpired);
        } else {
            setHint(errorLine(status, bodyOf(response)));
        }
    });
}

std::optional<PromoteTarget> HubStoreCore::promoteTarget() const {
    if (!env_.defaults) return std::nullopt;
    return PromoteTarget::remembered(*env_.defaults);
}

void HubStoreCore::promote(const QString& cardID) {
    RAZU_ASSERT_MAIN_THREAD();
    if (const std::optional<PromoteTarget> target = promoteTarget()) {
        promote(cardID, *target);
        return;
    }
    if (paletteText_ != kPromoteLine) setPaletteText(kPromoteLine);
    setHint(PromoteVerb::needsTargetHint.toString());
}

void HubStoreCore::promote(const QString& cardID, const PromoteTarget& target) {
    RAZU_ASSERT_MAIN_THREAD();
    const std::optional<QString> token = account_.token ? account_.token() : std::nullopt;
    if (!token) {
        setHint(kNotSignedIn);
        return;
    }
    const QString label = target.label();
    setHint(QStringLiteral("promoting into ") + label + QStringLiteral("\u2026"));
    std::optional<HubRequest> r = request(HubRequests::promotePath(cardID), token, "POST");
    if (r) {
        r->contentType = "application/json";
        r->body = HubRequests::promoteBody(target);
    }
    send(r, [this, token, cardID, label](const HubResponse& response) {
        const int status = response.status.value_or(0);
        if (status == 200 || status == 201) {
            if (const std::optional<QString> url = HubRequests::taskURL(response.body)) {
                promoted_.insert(cardID, *url);
                setHint(QStringLiteral("\u2192 task filed in ") + label, 5);
                rebuild();
            } else {
                setHint(QStringLiteral("promoted, but the reply carried no task url"));
            }
            refreshSoon();
        } else if (status == 401) {
            rejected(token);
            setHint(kSessionExpired);
        } else {
            setHint(errorLine(status, bodyOf(response)));
        }
    });
}

std::optional<HubRequest> HubStoreCore::thumbnailRequest(const QUrl& face) const {
    const std::optional<QString> token = account_.token ? account_.token() : std::nullopt;
    if (!token) return std::nullopt;
    const QUrl base = account_.baseURL();
    const std::optional<QUrl> target = HubRequests::thumbnailTarget(face, base);
    if (!target) return std::nullopt;
    HubRequest r;
    r.url = *target;
    // A face on another host is fetched like any picture on the web: without the token.
    if (HubRequests::sameOrigin(*target, base)) r.bearer = token;
    r.timeoutSeconds = env_.timeoutSeconds;
    r.maxBodyBytes = HubRequests::thumbnailMaxBytes;
    return r;
}

QString HubStoreCore::errorLine(int code, const std::optional<QByteArray>& data) {
    return HubRequests::errorLine(code, data);
}

std::optional<QString> HubStoreCore::dateHint(const std::optional<QString>& slug) {
    return HubRequests::dateHint(slug);
}

} // namespace razu
