#include "support/FakeKGlobalAccel.h"

#include <QDBusMessage>
#include <QDBusMetaType>

namespace razu::test {

namespace {

const QString serviceName = QStringLiteral("org.kde.kglobalaccel");
const QString servicePath = QStringLiteral("/kglobalaccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

QString keyList(const QList<int>& keys) {
    QStringList parts;
    for (const int key : keys)
        parts << QString::number(key);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

FakeKGlobalAccel::FakeKGlobalAccel(QDBusConnection bus)
    : bus_(std::move(bus)) {
    qDBusRegisterMetaType<QList<int>>();
    service_ = new FakeKGlobalAccelService;
    service_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, service_, &QObject::deleteLater);
    thread_.start();
    serving_ = bus_.registerObject(servicePath, service_, QDBusConnection::ExportScriptableSlots) &&
               bus_.registerService(serviceName);
}

FakeKGlobalAccel::~FakeKGlobalAccel() {
    bus_.unregisterService(serviceName);
    bus_.unregisterObject(servicePath);
    thread_.quit();
    thread_.wait();
}

void FakeKGlobalAccel::holdElsewhere(int key) {
    std::lock_guard guard(service_->lock);
    service_->heldElsewhere << key;
}

QStringList FakeKGlobalAccel::calls() const {
    std::lock_guard guard(service_->lock);
    return service_->calls;
}

std::map<QString, QList<int>> FakeKGlobalAccel::keys() const {
    std::lock_guard guard(service_->lock);
    return service_->keys;
}

QString FakeKGlobalAccel::componentPath() {
    return QStringLiteral("/component/brisquel_razu");
}

void FakeKGlobalAccel::press(const QString& action, const QString& componentUnique) {
    send(QStringLiteral("globalShortcutPressed"), componentUnique, action);
}

void FakeKGlobalAccel::release(const QString& action, const QString& componentUnique) {
    send(QStringLiteral("globalShortcutReleased"), componentUnique, action);
}

void FakeKGlobalAccel::send(const QString& member, const QString& componentUnique,
                            const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(componentPath(), componentInterface, member);
    signal.setArguments({componentUnique, action, qlonglong(1)});
    bus_.send(signal);
}

void FakeKGlobalAccelService::doRegister(const QStringList& actionId) {
    std::lock_guard guard(lock);
    calls << QStringLiteral("doRegister ") + actionId.value(1) + QLatin1Char(' ') +
                 actionId.value(3);
}

QList<int> FakeKGlobalAccelService::setShortcut(const QStringList& actionId,
                                                const QList<int>& wanted, uint flags) {
    std::lock_guard guard(lock);
    const QString action = actionId.value(1);
    calls << QStringLiteral("setShortcut %1 %2 %3").arg(action, keyList(wanted)).arg(flags);
    QList<int> given;
    for (const int key : wanted)
        if (!heldElsewhere.contains(key)) given << key;
    keys[action] = given;
    return given;
}

QDBusObjectPath FakeKGlobalAccelService::getComponent(const QString&) {
    return QDBusObjectPath(FakeKGlobalAccel::componentPath());
}

} // namespace razu::test
