#include "support/FakeGlobalShortcutsPortal.h"

#include "core/shell/PortalRules.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTimer>

namespace razu::test {

namespace {

using platform::PortalGlobalShortcuts;
using platform::PortalShortcut;

// Answers come after the call's reply, as the portal's do.
constexpr int answerMs = 20;

} // namespace

FakeGlobalShortcutsPortal::FakeGlobalShortcutsPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , requests_(bus_, this) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    serving_ = bus_.registerObject(PortalRules::objectPath, this,
                                   QDBusConnection::ExportScriptableSlots |
                                       QDBusConnection::ExportAllProperties) &&
               bus_.registerService(PortalRules::service);
}

FakeGlobalShortcutsPortal::~FakeGlobalShortcutsPortal() {
    for (const QString& path : sessionObjects_)
        bus_.unregisterObject(path);
    bus_.unregisterService(PortalRules::service);
    bus_.unregisterObject(PortalRules::objectPath);
}

QDBusObjectPath FakeGlobalShortcutsPortal::CreateSession(const QVariantMap& options) {
    const QString path = requests_.open(message().service(), options);
    const QString session = PortalRules::sessionPath(
        message().service(), options.value(QStringLiteral("session_handle_token")).toString());
    auto* object = new FakePortalSession;
    object->setParent(this);
    object->onClose = [this, session] {
        closedSessions << session;
        bus_.unregisterObject(session);
        sessionObjects_.removeAll(session);
    };
    bus_.registerObject(session, object, QDBusConnection::ExportScriptableSlots);
    sessionObjects_ << session;
    sessions << session;
    QTimer::singleShot(answerMs, this, [this, path, session] {
        requests_.respond(path, 0, {{QStringLiteral("session_handle"), session}});
    });
    return QDBusObjectPath(path);
}

QDBusObjectPath FakeGlobalShortcutsPortal::BindShortcuts(const QDBusObjectPath& session,
                                                         const QList<PortalShortcut>& shortcuts,
                                                         const QString&,
                                                         const QVariantMap& options) {
    const QString path = requests_.open(message().service(), options);
    binds << shortcuts;
    boundSession_ = session.path();
    bound_ = shortcuts;
    heldRequest_ = path;
    if (!holdBind) QTimer::singleShot(answerMs, this, [this] { answerBind(); });
    return QDBusObjectPath(path);
}

void FakeGlobalShortcutsPortal::answerBind() {
    QVariantMap results;
    if (bindResponse == 0 && answerNamesShortcuts)
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(confirmed()));
    requests_.respond(std::exchange(heldRequest_, {}), bindResponse, results);
}

QDBusObjectPath FakeGlobalShortcutsPortal::ListShortcuts(const QDBusObjectPath&,
                                                         const QVariantMap& options) {
    ++lists;
    const QString path = requests_.open(message().service(), options);
    QTimer::singleShot(answerMs, this, [this, path] {
        requests_.respond(path, 0,
                          {{QStringLiteral("shortcuts"), QVariant::fromValue(confirmed())}});
    });
    return QDBusObjectPath(path);
}

FakeGlobalShortcutsPortal::Shortcuts FakeGlobalShortcutsPortal::confirmed() const {
    Shortcuts answer;
    for (const PortalShortcut& shortcut : bound_) {
        const auto chosen = choose.find(shortcut.id);
        const QString keys =
            chosen != choose.end()
                ? chosen->second
                : shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
        answer << PortalShortcut{
            shortcut.id,
            {{QStringLiteral("description"), shortcut.properties.value("description")},
             {QStringLiteral("trigger_description"), keys}}};
    }
    return answer;
}

void FakeGlobalShortcutsPortal::send(const QString& member, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(PortalRules::objectPath,
                                                     PortalGlobalShortcuts::interface, member);
    signal.setArguments(arguments);
    bus_.send(signal);
}

void FakeGlobalShortcutsPortal::activate(const QString& shortcut, const QString& session) {
    send(QStringLiteral("Activated"),
         {QVariant::fromValue(QDBusObjectPath(session.isEmpty() ? boundSession_ : session)),
          shortcut, qulonglong(1), QVariantMap()});
}

void FakeGlobalShortcutsPortal::deactivate(const QString& shortcut, const QString& session) {
    send(QStringLiteral("Deactivated"),
         {QVariant::fromValue(QDBusObjectPath(session.isEmpty() ? boundSession_ : session)),
          shortcut, qulonglong(2), QVariantMap()});
}

void FakeGlobalShortcutsPortal::changeKeys(const QString& shortcut, const QString& keys) {
    send(QStringLiteral("ShortcutsChanged"),
         {QVariant::fromValue(QDBusObjectPath(boundSession_)),
          QVariant::fromValue(Shortcuts{
              PortalShortcut{shortcut, {{QStringLiteral("trigger_description"), keys}}}})});
}

void FakeGlobalShortcutsPortal::endSession() {
    QDBusMessage signal = QDBusMessage::createSignal(boundSession_, PortalRules::sessionInterface,
                                                     QStringLiteral("Closed"));
    signal.setArguments({QVariantMap()});
    bus_.send(signal);
}

void FakeGlobalShortcutsPortal::leave() {
    bus_.unregisterService(PortalRules::service);
}

bool FakeGlobalShortcutsPortal::comeBack() {
    return bus_.registerService(PortalRules::service);
}

void FakeGlobalShortcutsPortal::spoof(QDBusConnection other, const QString& member,
                                      const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(PortalRules::objectPath,
                                                     PortalGlobalShortcuts::interface, member);
    signal.setArguments(arguments);
    other.send(signal);
}

} // namespace razu::test
