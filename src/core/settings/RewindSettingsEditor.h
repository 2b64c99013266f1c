#pragma once

#include "core/base/Time.h"
#include "core/rewind/RewindSettings.h"
#include "core/service/RazuCalls.h"

#include <QObject>
#include <QString>

#include <functional>

namespace razu {

// The server-side Rewind settings as the user edits them: a local draft that every control
// changes at once, saved whole 0.6 s after the last change, merged over the server's copy.
// A save refused as a conflict is recovered once: the server's newer copy is fetched, the
// draft rebased onto it and sent again.
//
// A save waiting for its moment and a save under way are kept apart: an edit made while a
// save is under way is saved after that save's answer has come back (rebased onto what the
// server returned), never dropped and never sent alongside it. While either kind of save is
// outstanding, the draft is the user's: a refresh neither replaces it nor fetches.
//
// Main thread only; `changed` follows every change of what it shows.
class RewindSettingsEditor : public QObject {
    Q_OBJECT
public:
    using Answer = RewindAPIResult<RewindSettings>;
    using Completion = std::function<void(const Answer&)>;

    // What the editor works over: the settings in force on this computer and the calls that
    // fetch and save them. Completions come on the main thread, possibly before the call
    // returns.
    struct Port {
        std::function<RewindSettings()> settings;
        std::function<bool()> orgForbidden;
        std::function<void(Completion)> fetch;
        std::function<void(const RewindSettings&, Completion)> save;
        // The name of an application by its identifier.
        std::function<QString(const QString& bundleID)> appName;
    };

    static constexpr double saveDelay = 0.6;
    static inline const QString savingLine = QStringLiteral("saving…");
    static inline const QString savedLine = QStringLiteral("saved");

    // Starts from the settings in force; fetches nothing.
    RewindSettingsEditor(Port port, Scheduler& scheduler, QObject* parent = nullptr);

    const RewindSettings& draft() const { return draft_; }
    // The server's copy the draft was edited from.
    const RewindSettings& base() const { return base_; }
    // Loading and saving, and the refusals of addApp and addSite.
    const QString& line() const { return line_; }
    bool orgForbidden() const { return orgForbidden_; }

    // An edit waits for its save.
    bool savePending() const { return pendingTicket_ != 0 || deferred_; }
    // A save request (or its conflict recovery) is under way.
    bool saveInFlight() const { return inFlight_; }

    // Re-reads the organization's flag; unless a save is outstanding, resets the draft to
    // the settings in force and fetches the server's copy.
    void refresh();
    // Changes the draft and (re)starts the wait for its save.
    void edit(const std::function<void(RewindSettings&)>& change);

    // Never-capture lists. Applications compare without regard to case when added and
    // exactly when removed; an always-excluded one is refused with a line naming it.
    void addApp(const QString& bundleID);
    void removeApp(const QString& bundleID);
    // True when the text was a domain (added, or listed already); otherwise the line says
    // what to type.
    bool addSite(const QString& text);
    void removeSite(const QString& site);

signals:
    void changed();

private:
    void pendingDue(quint64 ticket);
    void save(bool retrying);
    void answered(const RewindSettings& sent, const Answer& answer, bool retrying);
    void recovered(const Answer& fresh);
    // The flight is over: a save that came due meanwhile goes now.
    void landed();

    Port port_;
    Scheduler& scheduler_;
    RewindSettings draft_;
    RewindSettings base_;
    QString line_;
    bool orgForbidden_ = false;
    quint64 pendingTicket_ = 0; // the edit whose save waits; 0: none
    quint64 lastTicket_ = 0;
    bool deferred_ = false; // a save came due while another was under way
    bool inFlight_ = false;
};

} // namespace razu
