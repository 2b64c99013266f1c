#include "platform/linux/PortalGlobalShortcuts.h"

#include "core/base/Log.h"
#include "core/base/MainQueue.h"
#include "core/shell/DesktopSession.h"
#include "core/shell/PortalRules.h"
#include "core/shell/ShortcutNames.h"
#include "platform/linux/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace razu::platform {

namespace {

const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString idPrefix = QStringLiteral("action-");
// How long the question whether the portal offers shortcuts waits: it may start the portal.
constexpr int versionTimeoutMs = 5000;
// Telling the portal who we are is answered at once or not at all.
constexpr int registerTimeoutMs = 2000;

QString noKeys(const QString& why) {
    return why + QStringLiteral(", so no hot key fires: ") + DesktopSession::bindShortcutsAdvice();
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(std::optional<QDBusConnection> bus)
    : bus_(bus ? *bus : QDBusConnection::sessionBus()) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // From the portal's own name only: no other program can press our keys or name them.
    bus_.connect(PortalRules::service, PortalRules::objectPath, interface,
                 QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus_.connect(PortalRules::service, PortalRules::objectPath, interface,
                 QStringLiteral("Deactivated"), this,
                 SLOT(deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus_.connect(PortalRules::service, PortalRules::objectPath, interface,
                 QStringLiteral("ShortcutsChanged"), this, SLOT(shortcutsChanged(QDBusMessage)));
    watcher_ = new QDBusServiceWatcher(PortalRules::service, bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &PortalGlobalShortcuts::ownerChanged);
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    request_.reset();
    closeSession();
}

std::optional<bool> PortalGlobalShortcuts::offered(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        PortalRules::service, PortalRules::objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({interface, QStringLiteral("version")});
    const QDBusMessage reply = bus.call(get, QDBus::Block, versionTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage &&
        (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
         reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout")))
        return std::nullopt;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toUInt() >= 1;
}

void PortalGlobalShortcuts::introduce(const QDBusConnection& bus, const QString& appId) {
    if (!bus.isConnected() || appId.isEmpty()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalRules::service, PortalRules::objectPath,
                                       registryInterface, QStringLiteral("Register"));
    call.setArguments({appId, QVariantMap()});
    const QDBusMessage reply = bus.call(call, QDBus::Block, registerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        logLine(QStringLiteral("portal: not introduced as ") + appId + QStringLiteral(": ") +
                reply.errorMessage());
}

QString PortalGlobalShortcuts::shortcutId(std::uint32_t id) {
    return idPrefix + QString::number(id);
}

std::optional<QString> PortalGlobalShortcuts::unavailableReason() const {
    switch (state_) {
    case State::idle:
    case State::binding:
        return std::nullopt;
    case State::bound:
        for (const auto& [id, keys] : confirmed_)
            if (!keys.isEmpty()) return std::nullopt;
        return noKeys(QStringLiteral("The desktop confirmed no keys for the hot keys"));
    case State::declined:
        return noKeys(QStringLiteral("The desktop's question about the hot keys was declined"));
    case State::failed:
        return noKeys(QStringLiteral("The desktop's shortcut portal gave no hot keys (") +
                      failure_ + QLatin1Char(')'));
    case State::gone:
        return noKeys(QStringLiteral("The desktop's shortcut portal went away"));
    }
    return std::nullopt;
}

QString PortalGlobalShortcuts::confirmedKeys(std::uint32_t id) const {
    if (state_ != State::bound) return {};
    const auto found = confirmed_.find(id);
    return found != confirmed_.end() ? found->second : QString();
}

GlobalHotKeys::Registration PortalGlobalShortcuts::registerHotKey(std::uint32_t id,
                                                                  const HotKeySpec& chord) {
    RAZU_ASSERT_MAIN_THREAD();
    unregisterHotKey(id);
    if (state_ == State::declined || state_ == State::failed || state_ == State::gone)
        return Registration::unavailable;
    if (!ShortcutNames::portalTrigger(chord)) return Registration::unmappable;
    for (const auto& [other, held] : wanted_)
        if (held == chord) return Registration::taken;
    wanted_[id] = chord;
    schedule();
    return Registration::registered;
}

void PortalGlobalShortcuts::unregisterHotKey(std::uint32_t id) {
    RAZU_ASSERT_MAIN_THREAD();
    // The id stays in the session: proposing the rest again would ask the user again. Its
    // events are ignored until it is registered again.
    if (wanted_.erase(id) == 0) return;
    held_.erase(id);
}

void PortalGlobalShortcuts::schedule() {
    // The chords registered on this turn are proposed together.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        reconcile();
    });
}

void PortalGlobalShortcuts::reconcile() {
    if (request_ || state_ == State::declined || state_ == State::failed || state_ == State::gone)
        return;
    bool fresh = false;
    for (const auto& [id, chord] : wanted_) {
        const auto proposed = proposed_.find(id);
        if (proposed == proposed_.end() || proposed->second != chord) fresh = true;
    }
    if (!fresh) return;
    const bool hadKeys = !confirmed_.empty();
    closeSession();
    releaseHeld();
    proposed_ = wanted_;
    confirmed_.clear();
    state_ = State::binding;
    if (hadKeys) changed();
    createSession();
}

void PortalGlobalShortcuts::createSession() {
    const QString token = PortalRules::newToken(QStringLiteral("razu_keys"));
    request_ = std::make_unique<PortalRequest>(
        bus_, interface, QStringLiteral("CreateSession"), QVariantList{},
        QVariantMap{{QStringLiteral("session_handle_token"), token}},
        [this](uint response, const QVariantMap& results) {
            request_.release()->deleteLater();
            const QString session = results.value(QStringLiteral("session_handle")).toString();
            if (response != 0 || session.isEmpty()) {
                answered(response == 0 ? 2 : response, results);
                return;
            }
            session_ = session;
            bus_.connect(PortalRules::service, session_, PortalRules::sessionInterface,
                         QStringLiteral("Closed"), this, SLOT(sessionClosed()));
            bind();
        });
}

void PortalGlobalShortcuts::bind() {
    QList<PortalShortcut> shortcuts;
    for (const auto& [id, chord] : proposed_) {
        const auto named = actionNames.find(id);
        QVariantMap properties{{QStringLiteral("description"),
                                named != actionNames.end() ? named->second : shortcutId(id)}};
        if (const std::optional<QString> trigger = ShortcutNames::portalTrigger(chord))
            properties.insert(QStringLiteral("preferred_trigger"), *trigger);
        shortcuts << PortalShortcut{shortcutId(id), properties};
    }
    request_ = std::make_unique<PortalRequest>(
        bus_, interface, QStringLiteral("BindShortcuts"),
        QVariantList{QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts),
                     QString()},
        QVariantMap{}, [this](uint response, const QVariantMap& results) {
            request_.release()->deleteLater();
            answered(response, results);
        });
}

void PortalGlobalShortcuts::answered(uint response, const QVariantMap& results) {
    if (response == 1) {
        stop(State::declined);
        return;
    }
    if (response != 0) {
        stop(
            State::failed,
            results.value(QStringLiteral("error"), QStringLiteral("it gave no reason")).toString());
        return;
    }
    // A portal whose answer names no shortcuts is asked for them.
    if (!results.contains(QStringLiteral("shortcuts"))) {
        list();
        return;
    }
    state_ = State::bound;
    takeShortcuts(results.value(QStringLiteral("shortcuts")));
    changed();
    // What was registered while the desktop asked.
    schedule();
}

void PortalGlobalShortcuts::list() {
    request_ = std::make_unique<PortalRequest>(
        bus_, interface, QStringLiteral("ListShortcuts"),
        QVariantList{QVariant::fromValue(QDBusObjectPath(session_))}, QVariantMap{},
        [this](uint response, const QVariantMap& results) {
            request_.release()->deleteLater();
            if (response != 0) {
                answered(response, results);
                return;
            }
            state_ = State::bound;
            takeShortcuts(results.value(QStringLiteral("shortcuts")));
            changed();
            schedule();
        });
}

void PortalGlobalShortcuts::takeShortcuts(const QVariant& shortcuts) {
    for (const PortalShortcut& shortcut : qdbus_cast<QList<PortalShortcut>>(shortcuts)) {
        for (const auto& [id, chord] : proposed_)
            if (shortcutId(id) == shortcut.id)
                confirmed_[id] =
                    shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    }
}

void PortalGlobalShortcuts::stop(State state, const QString& why) {
    if (state == State::failed)
        logLine(QStringLiteral("hot keys: the desktop's shortcut portal failed: ") + why);
    request_.reset();
    if (state == State::gone)
        session_.clear(); // went with the portal
    else
        closeSession();
    releaseHeld();
    proposed_.clear();
    confirmed_.clear();
    state_ = state;
    failure_ = why;
    changed();
}

void PortalGlobalShortcuts::closeSession() {
    if (session_.isEmpty()) return;
    bus_.disconnect(PortalRules::service, session_, PortalRules::sessionInterface,
                    QStringLiteral("Closed"), this, SLOT(sessionClosed()));
    QDBusMessage close = QDBusMessage::createMethodCall(
        PortalRules::service, session_, PortalRules::sessionInterface, QStringLiteral("Close"));
    close.setAutoStartService(false);
    bus_.asyncCall(close);
    session_.clear();
}

void PortalGlobalShortcuts::releaseHeld() {
    // A key held when its session ends comes up: hold-to-talk must not stay down.
    const std::set<std::uint32_t> held = std::exchange(held_, {});
    if (onHotKey)
        for (const std::uint32_t id : held)
            onHotKey(id, true);
}

void PortalGlobalShortcuts::changed() {
    if (onBindingsChanged) onBindingsChanged();
}

std::optional<std::uint32_t> PortalGlobalShortcuts::idOf(const QDBusObjectPath& session,
                                                         const QString& shortcut) const {
    if (session_.isEmpty() || session.path() != session_) return std::nullopt;
    for (const auto& [id, chord] : wanted_)
        if (shortcutId(id) == shortcut) return id;
    return std::nullopt;
}

void PortalGlobalShortcuts::activated(const QDBusObjectPath& session, const QString& shortcut,
                                      qulonglong, const QVariantMap&) {
    const std::optional<std::uint32_t> id = idOf(session, shortcut);
    // Once per press: a desktop that repeats a held key's activation is not heard twice.
    if (!id || !held_.insert(*id).second) return;
    if (onHotKey) onHotKey(*id, false);
}

void PortalGlobalShortcuts::deactivated(const QDBusObjectPath& session, const QString& shortcut,
                                        qulonglong, const QVariantMap&) {
    const std::optional<std::uint32_t> id = idOf(session, shortcut);
    if (!id || held_.erase(*id) == 0) return;
    if (onHotKey) onHotKey(*id, true);
}

void PortalGlobalShortcuts::shortcutsChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || session_.isEmpty() || state_ != State::bound) return;
    if (qdbus_cast<QDBusObjectPath>(arguments[0]).path() != session_) return;
    takeShortcuts(arguments[1]);
    changed();
}

void PortalGlobalShortcuts::sessionClosed() {
    // The desktop ended the session: its keys fire no more.
    session_.clear();
    stop(State::failed, QStringLiteral("it ended the session"));
}

void PortalGlobalShortcuts::ownerChanged(const QString&, const QString& oldOwner,
                                         const QString& newOwner) {
    if (!oldOwner.isEmpty() && state_ != State::gone) stop(State::gone);
    if (!newOwner.isEmpty() && state_ == State::gone) {
        // Back: what is registered is proposed again.
        state_ = State::idle;
        changed();
        schedule();
    }
}

} // namespace razu::platform
