#include "app/hub/HubStore.h"

#include "app/service/Account.h"
#include "app/service/ServiceSession.h"
#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/day/HubRewindSection.h"
#include "core/day/RoundVerdict.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace razu {
namespace {

const QString kStatusPath = QStringLiteral("api/v1/diary/status");
const QString kTrayPath = QStringLiteral("api/v1/tray");
// Rounds closer together than this are not started by opening the panel or by polling.
constexpr double kMinRoundGap = 15;

QString countOf(qint64 count, const QString& noun) {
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

std::optional<HubSection> dnesSection(bool signedIn, const QString& statusLine,
                                      const std::optional<DiaryStatus>& diary, bool unreachable,
                                      bool sessionExpired, const CaptureHints& hints,
                                      const QDateTime& now) {
    QList<HubRow> rows;
    const QString signIn = QStringLiteral("sign in");
    if (!signedIn) {
        rows << row(QStringLiteral("signed-out"), statusLine, signIn, HubAction::openSettings(),
                    true);
    } else if (sessionExpired && !unreachable) {
        rows << row(QStringLiteral("session-expired"),
                    QStringLiteral("session expired \u2014 sign in"), signIn,
                    HubAction::openSettings(), true);
    } else {
        if (unreachable)
            rows << row(QStringLiteral("unreachable"),
                        QStringLiteral("brisquel unreachable \u2014 retrying quietly"),
                        std::nullopt, std::nullopt, true);
        if (diary && diary->exists) {
            rows << row(QStringLiteral("board"), diary->title, countOf(diary->cards, "card"),
                        HubAction::openBoard(diary->url));
            if (diary->tavi != QLatin1String("idle")) {
                QString text = QStringLiteral("tavi ") + diary->tavi;
                if (diary->reviewNote) text += QStringLiteral(" \u2014 ") + *diary->reviewNote;
                rows << row(QStringLiteral("tavi"), text, std::nullopt,
                            HubAction::openBoard(diary->url), true);
            }
            if (const auto last = diary->lastEntryDate())
                rows << row(QStringLiteral("last-entry"),
                            QStringLiteral("last entry ") + HubViewModel::ageLabel(*last, now) +
                                QStringLiteral(" ago"),
                            std::nullopt, std::nullopt, true);
        } else if (diary) {
            rows << row(QStringLiteral("no-snaps"), QStringLiteral("no snaps yet"), hints.area,
                        HubAction::captureArea(), true);
        }
    }
    if (rows.isEmpty()) return std::nullopt;
    return HubSection{QStringLiteral("dnes"), QStringLiteral("DNES"), rows};
}

std::optional<HubSection> activitySection(const OutboxStore::Snapshot& outbox,
                                          const QDateTime& now) {
    const qint64 waiting = outbox.pendingCount - outbox.frameCount;
    const qint64 bytes = outbox.pendingBytes - outbox.frameBytes;
    if (waiting < 1 && !outbox.lastError) return std::nullopt;
    QList<HubRow> rows;
    if (waiting >= 1) {
        rows << row(QStringLiteral("summary"),
                    QString::number(waiting) + QStringLiteral(" buffered \u00b7 ") +
                        HubViewModel::byteLabel(bytes),
                    QStringLiteral("retry now"), HubAction::retryOutbox());
        for (const OutboxStore::ItemState& item : outbox.items)
            rows << row(QStringLiteral("item-") + item.id,
                        HubViewModel::glyph(item.kind) + QLatin1Char(' ') +
                            HubViewModel::ageLabel(item.createdAt, now) +
                            QStringLiteral(" \u00b7 ") + HubViewModel::byteLabel(item.sizeBytes),
                        HubViewModel::retryLabel(item.attempts, item.nextRetry, now), std::nullopt,
                        true);
    }
    if (outbox.lastError)
        rows << row(QStringLiteral("last-error"), text::prefixCharacters(*outbox.lastError, 80),
                    std::nullopt, std::nullopt, true);
    return HubSection{QStringLiteral("activity"), QStringLiteral("ACTIVITY"), rows};
}

HubSection captureSection(const CaptureHints& hints) {
    QList<HubRow> rows;
    rows << row(QStringLiteral("area"), QStringLiteral("razu area"), hints.area,
                HubAction::captureArea());
    rows << row(QStringLiteral("screen"), QStringLiteral("razu screen"), hints.screen,
                HubAction::captureScreen());
    rows << row(QStringLiteral("clipboard"), QStringLiteral("razu clipboard"), hints.clipboard,
                HubAction::captureClipboard());
    if (hints.voiceReady)
        rows << row(QStringLiteral("voice"), QStringLiteral("voice note"),
                    QStringLiteral("hold ") + hints.voice);
    else
        rows << row(QStringLiteral("voice"),
                    QStringLiteral("voice \u2014 download model in Settings"), hints.voice,
                    HubAction::openSettings(), true);
    rows << row(QStringLiteral("meeting"), QStringLiteral("record meeting"), hints.meeting,
                HubAction::meeting(MeetingVerb::record));
    return HubSection{QStringLiteral("capture"), QStringLiteral("CAPTURE"), rows};
}

} // namespace

// One refresh round: what its answers said so far, and how many are still out.
struct HubStore::Round {
    RoundFacts facts;
    int pending = 0;
    std::optional<QString> token;
};

HubStore::HubStore(std::shared_ptr<Account> account, std::shared_ptr<OutboxStore> outbox,
                   CaptureHints hints)
    : HubStore(std::move(account), std::move(outbox), std::move(hints), Dependencies{}) {}

HubStore::HubStore(std::shared_ptr<Account> account, std::shared_ptr<OutboxStore> outbox,
                   CaptureHints hints, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , hints(std::move(hints))
    , account_(std::move(account))
    , outbox_(std::move(outbox))
    , deps_(std::move(dependencies))
    , session_(makeServiceSession()) {
    RAZU_ASSERT_MAIN_THREAD();
    hostName_ =
        TrayState::normHost(deps_.hostName.isEmpty() ? QHostInfo::localHostName() : deps_.hostName);
    lastSnapshot_ = outbox_->snapshot();
    wasSignedIn_ = signedIn();
    rebuild();
}

HubStore::~HubStore() {
    *alive_ = false;
    // Replies aborted now must not reach a store that is half gone.
    session_.reset();
}

bool HubStore::signedIn() const {
    return account_->tokenState().token.has_value();
}

double HubStore::interval() const {
    const bool snapsWaiting = lastSnapshot_.pendingCount - lastSnapshot_.frameCount >= 1;
    if (!panelVisible && !snapsWaiting) return 90;
    if (breaker_.isOpen()) return 90;
    if (expiry_.isExpired(account_->tokenState().token)) return 90;
    return 30;
}

void HubStore::outboxChanged(const OutboxStore::Snapshot& snapshot) {
    RAZU_ASSERT_MAIN_THREAD();
    const qint64 before = lastSnapshot_.pendingCount - lastSnapshot_.frameCount;
    lastSnapshot_ = snapshot;
    rebuild();
    const qint64 after = lastSnapshot_.pendingCount - lastSnapshot_.frameCount;
    if (after < 1 && before < 1) return;
    // Something other than frames waits: poll at the quick pace even with the panel shut.
    startPolling();
    if (after < before) {
        if (isRefreshing_)
            refreshAgain_ = true;
        else
            refresh();
    }
}

void HubStore::startPolling() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!signedIn()) {
        ++pollTicket_;
        scheduled_ = false;
        return;
    }
    const bool recent =
        lastRefreshAttempt_ && lastRefreshAttempt_->secsTo(deps_.clock->now()) < kMinRoundGap;
    if (!scheduled_ && !recent) refresh();
    scheduleNext();
}

void HubStore::scheduleNext() {
    RAZU_ASSERT_MAIN_THREAD();
    const quint64 ticket = ++pollTicket_;
    scheduled_ = false;
    if (!signedIn()) return;
    scheduled_ = true;
    deps_.scheduler->after(interval(), [this, alive = alive_, ticket] {
        onMainNow([this, alive, ticket] {
            if (!*alive || pollTicket_ != ticket) return;
            scheduled_ = false;
            refresh();
            scheduleNext();
        });
    });
}

void HubStore::refresh() {
    RAZU_ASSERT_MAIN_THREAD();
    if (isRefreshing_) return;
    const std::optional<QString> token = account_->tokenState().token;
    if (!token) {
        rebuild();
        return;
    }
    isRefreshing_ = true;
    lastRefreshAttempt_ = deps_.clock->now();
    auto round = std::make_shared<Round>();
    round->token = token;
    round->pending = 2;
    leg(round, kStatusPath, [](HubStore& store, const QByteArray& body) {
        auto status = DiaryStatus::decode(body);
        if (!status) return false;
        store.diary_ = std::move(status);
        return true;
    });
    leg(round, kTrayPath, [](HubStore& store, const QByteArray& body) {
        const auto payload = TrayPayload::decode(body);
        if (!payload) return false;
        TrayState state = TrayState::assemble(store.account_->origin(), store.hostName_, *payload);
        // The first tray after a start or a sign-in change only sets the baseline.
        if (store.prevMyTurn_ && store.onMyTurn)
            for (const MyTurnIncrease& increase :
                 TrayState::myTurnIncreases(*store.prevMyTurn_, state.listening))
                store.onMyTurn(increase);
        store.prevMyTurn_ = state.myTurnByURL();
        store.tray_ = std::move(state);
        return true;
    });
}

void HubStore::leg(const std::shared_ptr<Round>& round, const QString& path,
                   std::function<bool(HubStore&, const QByteArray&)> decode) {
    QNetworkReply* reply = session_->get(
        serviceRequest(account_->baseURL(), path, deps_.timeoutSeconds, round->token));
    onFinished(reply, [this, alive = alive_, round, decode](const ServiceReply& answer) {
        onMainNow([this, alive, round, decode, answer] {
            if (!*alive) return;
            if (answer.transportError || !answer.status)
                round->facts.noteNoResponse();
            else
                round->facts.noteStatus(*answer.status,
                                        *answer.status == 200 && decode(*this, answer.body));
            if (--round->pending == 0) endRound(*round);
        });
    });
}

void HubStore::endRound(const Round& round) {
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
        // Once per rejected token, so the credentials are read afresh only once.
        if (expiry_.reject(round.token)) account_->invalidateToken();
        break;
    }
    rebuild();
    if (refreshAgain_) {
        refreshAgain_ = false;
        refresh();
    }
}

void HubStore::forgetDayData() {
    diary_.reset();
    tray_.reset();
    prevMyTurn_.reset();
    breaker_ = Breaker(breakerThreshold);
    expiry_.clear();
    lastRefreshAttempt_.reset();
    stopLive();
}

void HubStore::accountChanged() {
    RAZU_ASSERT_MAIN_THREAD();
    const bool now = signedIn();
    if (now != wasSignedIn_) {
        wasSignedIn_ = now;
        forgetDayData();
    }
    rebuild();
    startPolling();
}

void HubStore::rebuild() {
    RAZU_ASSERT_MAIN_THREAD();
    const Account::TokenState tokens = account_->tokenState();
    std::optional<RewindRowInput> local;
    if (rewind_) local = rewind_->withBuffered(lastSnapshot_);
    sections_ = buildSections(tokens.token.has_value(), account_->statusLine(), diary_,
                              breaker_.isOpen(), expiry_.isExpired(tokens.token), lastSnapshot_,
                              local, hints, deps_.clock->now(), deps_.calendar);
    emit changed();
    if (onChange) onChange();
}

void HubStore::rewindChanged(const RewindRowInput& input) {
    RAZU_ASSERT_MAIN_THREAD();
    if (rewind_ && *rewind_ == input) return;
    rewind_ = input;
    rebuild();
}

void HubStore::meetingChanged(const std::optional<MeetingStripState>& state) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!state) setMeetingTitle(QString());
    meeting_ = state;
    emit changed();
}

void HubStore::setMeetingTitle(const QString& title) {
    RAZU_ASSERT_MAIN_THREAD();
    if (title == meetingTitle_) return;
    meetingTitle_ = title;
    emit changed();
    if (onMeetingTitle) onMeetingTitle(meetingTitle_);
}

void HubStore::panelOpened() {
    RAZU_ASSERT_MAIN_THREAD();
    panelVisible = true;
    const bool recent =
        lastRefreshAttempt_ && lastRefreshAttempt_->secsTo(deps_.clock->now()) < kMinRoundGap;
    if (!recent) refresh();
    startPolling();
    rebuild();
}

bool HubStore::escape() {
    RAZU_ASSERT_MAIN_THREAD();
    if (paletteText_.isEmpty()) return false;
    clearPalette();
    return true;
}

void HubStore::stopLive() {
    RAZU_ASSERT_MAIN_THREAD();
}

void HubStore::clearPalette() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!paletteText_.isEmpty()) {
        paletteText_.clear();
        emit changed();
        return;
    }
    ++hintTicket_;
    paletteHint_.reset();
    rebuild();
}

void HubStore::setPaletteText(const QString& text) {
    RAZU_ASSERT_MAIN_THREAD();
    if (text == paletteText_) return;
    paletteText_ = text;
    emit changed();
}

void HubStore::promote(const QString&) {
    RAZU_ASSERT_MAIN_THREAD();
    setHint(QStringLiteral("promote is not available yet"), 5);
}

void HubStore::setHint(const std::optional<QString>& text, std::optional<double> ttl) {
    RAZU_ASSERT_MAIN_THREAD();
    const quint64 ticket = ++hintTicket_;
    paletteHint_ = text;
    emit changed();
    if (!text || !ttl) return;
    deps_.scheduler->after(*ttl, [this, alive = alive_, ticket] {
        onMainNow([this, alive, ticket] {
            if (!*alive || hintTicket_ != ticket) return;
            paletteHint_.reset();
            emit changed();
        });
    });
}

QList<HubSection> HubStore::buildSections(bool signedIn, const QString& statusLine,
                                          const std::optional<DiaryStatus>& diary, bool unreachable,
                                          bool sessionExpired, const OutboxStore::Snapshot& outbox,
                                          const std::optional<RewindRowInput>& rewind,
                                          const CaptureHints& hints, const QDateTime& now,
                                          const QTimeZone& calendar) {
    QList<HubSection> sections;
    if (auto first =
            dnesSection(signedIn, statusLine, diary, unreachable, sessionExpired, hints, now))
        sections << *first;
    if (signedIn && !sessionExpired)
        if (auto section =
                HubViewModel::rewindSection(rewind, diary, unreachable, hints, now, calendar))
            sections << *section;
    if (auto activity = activitySection(outbox, now)) sections << *activity;
    sections << captureSection(hints);
    return sections;
}

} // namespace razu
