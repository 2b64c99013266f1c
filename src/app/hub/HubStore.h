#pragma once

#include "core/base/Time.h"
#include "core/day/DayWire.h"
#include "core/day/HubModel.h"
#include "core/day/TrayModel.h"
#include "core/service/OutboxStore.h"
#include "core/service/SessionExpiry.h"
#include "core/voice/MeetingStrip.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace razu {

class Account;

// The hub's store as far as it exists today. It polls the day's diary status and the tray
// of listened boards (every 30 s, or 90 s when nothing waits, the service is unreachable
// or the session expired) and builds the first section, the Rewind section, the waiting
// snaps and the capture rows from them, the outbox counters and the local Rewind state.
// Not yet here: today's entries and past days, the live board stream, the palette's
// commands and search, promoting meeting cards.
//
// The outbox's changes come in through outboxChanged(): its owner hands over each new
// snapshot. `onChange` belongs to the application shell; views follow the `changed` signal,
// which also covers the palette's text and hint and the meeting strip. Main thread only.
class HubStore : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Clock* clock = &systemClock();
        // Runs the polls and hint expiries; the work hops to the main thread itself.
        Scheduler* scheduler = &globalScheduler();
        QTimeZone calendar = QTimeZone::systemTimeZone();
        // This machine as the tray's listeners name it; empty: the system's host name.
        QString hostName;
        double timeoutSeconds = 15;
    };

    static constexpr int breakerThreshold = 3;

    // Takes the outbox's counters as they stand and builds the sections; sends nothing
    // until startPolling().
    HubStore(std::shared_ptr<Account> account, std::shared_ptr<OutboxStore> outbox,
             CaptureHints hints);
    HubStore(std::shared_ptr<Account> account, std::shared_ptr<OutboxStore> outbox,
             CaptureHints hints, Dependencies dependencies, QObject* parent = nullptr);
    ~HubStore() override;

    // The one exit for the hub's actions; set at every panel build.
    std::function<void(const HubAction&)> onAction;
    // The meeting title typed in the hub changed.
    std::function<void(const QString&)> onMeetingTitle;
    // At the end of every rebuild.
    std::function<void()> onChange;
    // Once for each rise of a listened board's counts that wait on the user.
    std::function<void(const MyTurnIncrease&)> onMyTurn;

    // The hot-key labels the rows show; whoever replaces them calls rebuild().
    CaptureHints hints;
    // Something is dragged over the panel; the panel is open. Written by the shell.
    bool dropTargeted = false;
    bool panelVisible = false;

    const QList<HubSection>& sections() const { return sections_; }
    const std::optional<MeetingStripState>& meeting() const { return meeting_; }
    const QString& meetingTitle() const { return meetingTitle_; }
    const std::optional<DiaryStatus>& diary() const { return diary_; }
    const std::optional<TrayState>& tray() const { return tray_; }
    const OutboxStore::Snapshot& lastSnapshot() const { return lastSnapshot_; }
    const QString& paletteText() const { return paletteText_; }
    const std::optional<QString>& paletteHint() const { return paletteHint_; }
    // Seconds until the next poll, as things stand.
    double interval() const;
    // A poll is waiting to run.
    bool pollPending() const { return scheduled_; }

    // The outbox's counters changed.
    void outboxChanged(const OutboxStore::Snapshot& snapshot);

    // Signed in: refreshes now unless a poll waits or the last round started under 15 s
    // ago, then schedules the next poll. Signed out: cancels the waiting poll.
    void startPolling();
    // Asks the service for the diary status and the tray; one round at a time.
    void refresh();
    void meetingChanged(const std::optional<MeetingStripState>& state);
    void setMeetingTitle(const QString& title);
    // The sign-in may have changed: a flip forgets the day's data and the counts.
    void accountChanged();
    void rebuild();
    // Rebuilds only when the input differs from the one held.
    void rewindChanged(const RewindRowInput& input);
    void panelOpened();
    // Clears a non-empty palette and answers true; else false.
    bool escape();
    // There is no live board stream yet: nothing to stop.
    void stopLive();
    void clearPalette();
    void setPaletteText(const QString& text);
    // Cancels the waiting poll and, signed in, schedules the next one.
    void scheduleNext();
    void promote(const QString& cardID);
    // Shows a hint under the palette; with a ttl it goes away after that many seconds.
    void setHint(const std::optional<QString>& text, std::optional<double> ttl = std::nullopt);

    // The sections this store can show, from its inputs: the day at a glance, Rewind (signed
    // in with a valid session), the waiting snaps and the capture rows.
    static QList<HubSection>
    buildSections(bool signedIn, const QString& statusLine, const std::optional<DiaryStatus>& diary,
                  bool unreachable, bool sessionExpired, const OutboxStore::Snapshot& outbox,
                  const std::optional<RewindRowInput>& rewind, const CaptureHints& hints,
                  const QDateTime& now, const QTimeZone& calendar);

signals:
    void changed();

private:
    struct Round;

    bool signedIn() const;
    void leg(const std::shared_ptr<Round>& round, const QString& path,
             std::function<bool(HubStore&, const QByteArray&)> decode);
    void endRound(const Round& round);
    void forgetDayData();

    std::shared_ptr<Account> account_;
    std::shared_ptr<OutboxStore> outbox_;
    Dependencies deps_;
    QString hostName_;
    std::unique_ptr<QNetworkAccessManager> session_;
    // Network replies and scheduled work check it, so late ones do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QList<HubSection> sections_;
    std::optional<MeetingStripState> meeting_;
    QString meetingTitle_;
    QString paletteText_;
    std::optional<QString> paletteHint_;
    std::optional<RewindRowInput> rewind_;
    std::optional<DiaryStatus> diary_;
    std::optional<TrayState> tray_;
    std::optional<QMap<QString, MyTurn>> prevMyTurn_;
    Breaker breaker_{breakerThreshold};
    SessionExpiry expiry_;
    OutboxStore::Snapshot lastSnapshot_;
    bool wasSignedIn_ = false;
    bool isRefreshing_ = false;
    bool refreshAgain_ = false;
    std::optional<QDateTime> lastRefreshAttempt_;
    bool scheduled_ = false;
    quint64 pollTicket_ = 0;
    quint64 hintTicket_ = 0;
};

} // namespace razu
