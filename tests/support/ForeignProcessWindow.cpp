#include "support/ForeignProcessWindow.h"

#include "support/X11Client.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>

extern char** environ;

namespace razu::test {

QString ForeignProcessWindow::helperPath() {
    return QStringLiteral(RAZU_FOREIGN_WINDOW);
}

ForeignProcessWindow::ForeignProcessWindow(const ForeignX11Window::Options& options,
                                           const QProcessEnvironment& environment,
                                           const QString& program,
                                           const QStringList& processOptions) {
    const QRect& g = options.geometry;
    QStringList arguments{
        QStringLiteral("--geometry"),
        QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()),
        QStringLiteral("--title"),
        QString::fromLatin1(options.title),
        QStringLiteral("--background"),
        QString::number(options.background, 16),
        QStringLiteral("--depth"),
        options.ownAlpha ? QStringLiteral("32") : QStringLiteral("24"),
    };
    if (!options.windowClass.isEmpty())
        arguments << QStringLiteral("--class")
                  << QString::fromLatin1(options.instance + ',' + options.windowClass);
    if (!options.gtkApplicationId.isEmpty())
        arguments << QStringLiteral("--gtk-id") << QString::fromUtf8(options.gtkApplicationId);
    if (options.margin > 0)
        arguments << QStringLiteral("--inner")
                  << QStringLiteral("%1,%2").arg(options.margin).arg(options.inner, 0, 16);
    if (options.undecorated) arguments << QStringLiteral("--undecorated");
    if (options.withoutBackground) arguments << QStringLiteral("--without-background");
    static constexpr const char* answers[] = {"fill", "line", "points", "nothing"};
    arguments << QStringLiteral("--answer") << QLatin1String(answers[int(options.answer)]);
    if (options.drawingChild)
        arguments << QStringLiteral("--drawing-child") << QString::number(options.inner, 16);
    if (options.opacity)
        arguments << QStringLiteral("--opacity") << QString::number(*options.opacity, 16);
    arguments << processOptions;
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000)) return;
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    if (process_.canReadLine()) id_ = process_.readLine().trimmed().toUInt();
}

quint32 ForeignProcessWindow::openWindow(const QRect& geometry, const QByteArray& title) {
    return ask(QStringLiteral("open %1,%2,%3,%4 ")
                   .arg(geometry.x())
                   .arg(geometry.y())
                   .arg(geometry.width())
                   .arg(geometry.height())
                   .toLatin1() +
               title)
        .toUInt();
}

QByteArray ForeignProcessWindow::ask(const QByteArray& line, int timeoutMs) {
    if (!valid()) return {};
    process_.write(line + '\n');
    process_.waitForBytesWritten(5000);
    QElapsedTimer waited;
    waited.start();
    while (!process_.canReadLine() && waited.elapsed() < timeoutMs &&
           process_.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - waited.elapsed())))) {
    }
    return process_.canReadLine() ? process_.readLine().trimmed() : QByteArray();
}

bool ForeignProcessWindow::shown() const {
    const X11Client client = connectX11();
    if (!client.connection) return false;
    const bool viewable = windowViewable(client.connection, id_);
    xcb_disconnect(client.connection);
    return viewable;
}

ForeignProcessWindow::~ForeignProcessWindow() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

LentX11Connection::LentX11Connection() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    control_ = pair[0];
    int lent = pair[1];
    // The helper finds its end as descriptor 3, which a copy onto itself would leave closing.
    if (lent == 3) {
        lent = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
        ::close(pair[1]);
        if (lent < 0) return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, lent, 3);
    const QByteArray program = QFile::encodeName(ForeignProcessWindow::helperPath());
    char lendOption[] = "--lend-connection";
    char* arguments[] = {const_cast<char*>(program.constData()), lendOption, nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(lent);
    if (spawned != 0) return;
    pid_ = pid;

    pollfd ready{control_, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) return;
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(control_, &message, MSG_CMSG_CLOEXEC) != 1) return;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS) return;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    xcb_connection_t* connection = xcb_connect_to_fd(fd, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
}

LentX11Connection::~LentX11Connection() {
    if (connection_) xcb_disconnect(connection_);
    if (control_ >= 0) ::close(control_);
    if (pid_ > 0) {
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace razu::test
