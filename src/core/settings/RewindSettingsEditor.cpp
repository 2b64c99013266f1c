#include "core/settings/RewindSettingsEditor.h"

#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/rewind/RewindExclusions.h"
#include "core/settings/RewindSettingsRules.h"

#include <QPointer>

namespace razu {
namespace {

bool containsIgnoringCase(const QStringList& list, const QString& text) {
    return std::any_of(list.begin(), list.end(), [&](const QString& entry) {
        return entry.compare(text, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

RewindSettingsEditor::RewindSettingsEditor(Port port, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , port_(std::move(port))
    , scheduler_(scheduler) {
    RAZU_ASSERT_MAIN_THREAD();
    draft_ = port_.settings();
    base_ = draft_;
}

void RewindSettingsEditor::refresh() {
    RAZU_ASSERT_MAIN_THREAD();
    orgForbidden_ = port_.orgForbidden();
    if (savePending() || saveInFlight()) {
        emit changed();
        return;
    }
    draft_ = port_.settings();
    base_ = draft_;
    emit changed();
    QPointer<RewindSettingsEditor> weak(this);
    port_.fetch([weak](const Answer& answer) {
        // An edit made since then is the user's; the fetched copy must not replace it.
        if (!weak || weak->savePending() || weak->saveInFlight()) return;
        RewindSettingsEditor& self = *weak;
        if (const auto* fetched = std::get_if<RewindSettings>(&answer)) {
            self.draft_ = *fetched;
            self.base_ = *fetched;
            self.line_.clear();
        } else {
            self.line_ = RewindSettingsRules::describe(std::get<RewindAPIError>(answer));
        }
        self.orgForbidden_ = self.port_.orgForbidden();
        emit self.changed();
    });
}

void RewindSettingsEditor::edit(const std::function<void(RewindSettings&)>& change) {
    RAZU_ASSERT_MAIN_THREAD();
    change(draft_);
    line_ = savingLine;
    const quint64 ticket = ++lastTicket_;
    pendingTicket_ = ticket;
    emit changed();
    QPointer<RewindSettingsEditor> weak(this);
    scheduler_.after(saveDelay, [weak, ticket] {
        onMainNow([weak, ticket] {
            if (weak) weak->pendingDue(ticket);
        });
    });
}

void RewindSettingsEditor::pendingDue(quint64 ticket) {
    // A later edit has restarted the wait.
    if (ticket != pendingTicket_) return;
    pendingTicket_ = 0;
    if (inFlight_) {
        deferred_ = true;
        return;
    }
    save(true);
}

void RewindSettingsEditor::save(bool retrying) {
    inFlight_ = true;
    const RewindSettings sent = draft_;
    QPointer<RewindSettingsEditor> weak(this);
    port_.save(sent, [weak, sent, retrying](const Answer& answer) {
        if (weak) weak->answered(sent, answer, retrying);
    });
}

void RewindSettingsEditor::answered(const RewindSettings& sent, const Answer& answer,
                                    bool retrying) {
    if (const auto* saved = std::get_if<RewindSettings>(&answer)) {
        inFlight_ = false;
        if (draft_ == sent) {
            draft_ = *saved;
        } else {
            // Edited while the save was under way: keep those edits over the saved copy.
            const auto rebased = draft_.rebased(sent, *saved);
            if (const auto* value = std::get_if<RewindSettings>(&rebased))
                draft_ = *value;
            else
                draft_.version = saved->version;
        }
        base_ = *saved;
        line_ = savePending() ? savingLine : savedLine;
        orgForbidden_ = port_.orgForbidden();
        emit changed();
        landed();
        return;
    }
    const RewindAPIError& error = std::get<RewindAPIError>(answer);
    if (error.kind == RewindAPIError::Kind::conflict && retrying) {
        // Still under way: the recovery's fetch and second save belong to this flight.
        QPointer<RewindSettingsEditor> weak(this);
        port_.fetch([weak](const Answer& fresh) {
            if (weak) weak->recovered(fresh);
        });
        return;
    }
    inFlight_ = false;
    line_ = RewindSettingsRules::describe(error);
    orgForbidden_ = port_.orgForbidden();
    emit changed();
    landed();
}

void RewindSettingsEditor::recovered(const Answer& fresh) {
    if (const auto* copy = std::get_if<RewindSettings>(&fresh)) {
        const auto rebased = draft_.rebased(base_, *copy);
        if (const auto* value = std::get_if<RewindSettings>(&rebased)) {
            draft_ = *value;
            base_ = *copy;
            emit changed();
            save(false);
            return;
        }
    }
    inFlight_ = false;
    line_ = RewindSettingsRules::describe(RewindAPIError::conflict());
    emit changed();
    landed();
}

void RewindSettingsEditor::landed() {
    if (!deferred_ || inFlight_) return;
    deferred_ = false;
    save(true);
}

void RewindSettingsEditor::addApp(const QString& bundleID) {
    RAZU_ASSERT_MAIN_THREAD();
    const QString id = text::fullTrim(bundleID);
    if (id.isEmpty()) return;
    if (containsIgnoringCase(RewindExclusions::builtInBundleIDs().values(), id)) {
        const QString name =
            port_.appName ? port_.appName(id) : RewindSettingsRules::builtInName(id).value_or(id);
        line_ = RewindSettingsRules::alwaysExcluded(name);
        emit changed();
        return;
    }
    if (containsIgnoringCase(draft_.capture.exclusions.apps, id)) return;
    edit([id](RewindSettings& s) { s.capture.exclusions.apps.append(id); });
}

void RewindSettingsEditor::removeApp(const QString& bundleID) {
    RAZU_ASSERT_MAIN_THREAD();
    edit([bundleID](RewindSettings& s) { s.capture.exclusions.apps.removeAll(bundleID); });
}

bool RewindSettingsEditor::addSite(const QString& text) {
    RAZU_ASSERT_MAIN_THREAD();
    const std::optional<QString> site = RewindSettingsRules::normalizedSite(text);
    if (!site) {
        line_ = RewindSettingsRules::siteHint();
        emit changed();
        return false;
    }
    if (draft_.capture.exclusions.sites.contains(*site)) return true;
    edit([site = *site](RewindSettings& s) { s.capture.exclusions.sites.append(site); });
    return true;
}

void RewindSettingsEditor::removeSite(const QString& site) {
    RAZU_ASSERT_MAIN_THREAD();
    edit([site](RewindSettings& s) { s.capture.exclusions.sites.removeAll(site); });
}

} // namespace razu
