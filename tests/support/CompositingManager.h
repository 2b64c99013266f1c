#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace razu::test {

// A compositing manager from the desktop's packages on the test display, started after the
// window manager as a session starts it (picom with its X rendering back end and no
// configuration file, or xcompmgr), with the arguments given. It ends with the object, and
// the display is left uncomposited again.
class CompositingManager {
public:
    explicit CompositingManager(const QString& program, const QStringList& arguments = {});
    ~CompositingManager();
    CompositingManager(const CompositingManager&) = delete;
    CompositingManager& operator=(const CompositingManager&) = delete;

    // Whether it runs and owns the compositing manager's selection of screen 0.
    bool running() const;
    // Why it does not: the program is not installed, or it did not take the selection.
    QString failure() const { return failure_; }

    // Whether any client owns the selection now.
    static bool selectionOwned();

private:
    QProcess process_;
    QString failure_;
};

} // namespace razu::test
