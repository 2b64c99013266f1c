#include "support/CompositingManager.h"

#include "support/X11Client.h"

#include <QTest>

#include <cstdlib>

namespace razu::test {

bool CompositingManager::selectionOwned() {
    const X11Client client = connectX11();
    if (!client.connection) return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        client.connection,
        xcb_get_selection_owner(client.connection, internAtom(client.connection, "_NET_WM_CM_S0")),
        nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    xcb_disconnect(client.connection);
    return owned;
}

CompositingManager::CompositingManager(const QString& program, const QStringList& arguments) {
    QStringList all = arguments;
    if (program == QLatin1String("picom"))
        all = QStringList{QStringLiteral("--backend"), QStringLiteral("xrender"),
                          QStringLiteral("--config"), QStringLiteral("/dev/null")} +
              arguments;
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(program, all);
    if (!process_.waitForStarted(5000)) {
        failure_ = program + QStringLiteral(" is not installed");
        return;
    }
    if (!QTest::qWaitFor([] { return selectionOwned(); }, 10000))
        failure_ = program + QStringLiteral(" did not take the compositing manager's selection");
}

CompositingManager::~CompositingManager() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    if (!QTest::qWaitFor([] { return !selectionOwned(); }, 5000))
        qWarning("CompositingManager: the selection is still owned after the manager ended");
}

bool CompositingManager::running() const {
    return failure_.isEmpty() && process_.state() == QProcess::Running;
}

} // namespace razu::test
