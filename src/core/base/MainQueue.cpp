#include "core/base/MainQueue.h"

#include <QCoreApplication>
#include <QThread>

namespace razu {

void onMain(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT_X(app, "onMain", "no application object");
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void onMainNow(std::function<void()> work) {
    if (isMainThread())
        work();
    else
        onMain(std::move(work));
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace razu
