// A window of a process of its own, for tests that need another program on the screen: it
// announces its process id and whatever the options say, prints its window id and stays
// until its standard input closes. Lines on its input:
//   open X,Y,W,H TITLE          opens another window of the same kind with that title and
//                               prints its id
//   resize-loop N W,H W,H       the window asks for the two sizes in turn, N times, each
//                               once the last one came, drawing as it is asked meanwhile;
//                               prints "resized"
//   place X,Y,W,H               the window asks for that place and size; prints "placed"
//   invert-every MS             from now on the window inverts all it shows (an XOR with
//                               all ones) every MS milliseconds; prints "inverting"
//
//   razu-foreign-window [--geometry X,Y,W,H] [--class INSTANCE,CLASS] [--gtk-id ID]
//                       [--title TEXT] [--background [AA]RRGGBB] [--depth 24|32]
//                       [--inner MARGIN,[AA]RRGGBB] [--undecorated] [--opacity HEX]
//                       [--without-background] [--answer fill|line|points|nothing]
//                       [--drawing-child [AA]RRGGBB]
//                       [--non-dumpable] [--own-pids] [--cgroup-app ID]
//                       [--sandbox-info ID] [--stuck-sandbox-info]
//   razu-foreign-window --lend-connection
//
// The drawing options make it draw as careless or stopped programs do (see
// ForeignX11Window::Options): no background, so that the window shows what lay there
// before; an answer to each Expose of one diagonal line, two points at opposite corners or
// nothing; a child covering the window without background, drawn in the colour given, which
// shows what lay there once the program stops (SIGSTOP).
//
// The process options make it look like the programs the screen look-ups must not be fooled
// by, using only what an unprivileged user may do:
//   --non-dumpable       forbids reading its memory and most of its /proc folder, as some
//                        password managers do (prctl PR_SET_DUMPABLE 0)
//   --own-pids           runs the window in a user and PID namespace of its own, where its
//                        process is 1 (which _NET_WM_PID then says), as in a sandbox
//   --cgroup-app ID      joins a control group app-flatpak-ID-<n>.scope made beside its own,
//                        as a Flatpak application's processes are placed (needs a control
//                        group hierarchy it may write; removed again at the end)
//   --sandbox-info ID    a user and mount namespace of its own with a root of its own holding
//                        the /.flatpak-info of application ID
//   --stuck-sandbox-info the same, but /.flatpak-info is a file of a FUSE file system that
//                        never answers: whoever opens it waits until this process ends
// An option that cannot be had here ends the program with status 3 before it prints a window
// id, saying why on standard error.
//
// With --lend-connection it shows no window: it connects to the display and hands the
// connection, before a word of the X protocol, to the process at the other end of its
// descriptor 3 (a socket), then stays until that socket closes. The X server counts
// whatever that process does on the connection as this one's.
//
// At depth 32 the window is drawn through a 32-bit visual, the background's AA its alpha.

#include "support/ForeignX11Window.h"

#include <QByteArrayList>
#include <QFile>
#include <QMap>
#include <QSize>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using razu::test::ForeignX11Window;

namespace {

int unavailable(const char* what) {
    std::fprintf(stderr, "razu-foreign-window: cannot %s here: %s\n", what, std::strerror(errno));
    return 3;
}

bool writeFile(const QByteArray& path, const QByteArray& text) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.constData(), std::size_t(text.size())) == text.size();
    return ::close(fd) == 0 && ok;
}

// The folder of this process's control group in a hierarchy it can be placed in: the
// unified one, else the named systemd one of a hybrid set-up.
QByteArray ownCgroupFolder() {
    QFile groups(QStringLiteral("/proc/self/cgroup"));
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!groups.open(QIODevice::ReadOnly) || !mounts.open(QIODevice::ReadOnly)) return {};
    const QByteArrayList mountLines = mounts.readAll().split('\n');
    for (const QByteArray& line : groups.readAll().split('\n')) {
        const QByteArrayList parts = line.split(':');
        if (parts.size() < 3) continue;
        const bool unified = parts[0] == "0";
        if (!unified && parts[1] != "name=systemd") continue;
        for (const QByteArray& mount : mountLines) {
            // id parent dev root mountpoint options... - type source superoptions
            const QByteArrayList fields = mount.split(' ');
            const qsizetype dash = fields.indexOf("-");
            if (dash < 5 || dash + 3 >= fields.size()) continue;
            const QByteArray& type = fields[dash + 1];
            const bool fits = unified
                                  ? type == "cgroup2"
                                  : type == "cgroup" && fields[dash + 3].contains("name=systemd");
            if (!fits) continue;
            const QByteArray& root = fields[3];
            QByteArray path = parts[2];
            if (root != "/" && path.startsWith(root)) path = path.mid(root.size());
            return fields[4] + (path == "/" ? QByteArray() : path);
        }
    }
    return {};
}

// The user namespace's root is this user, as `unshare --map-root-user` makes it.
bool mapRootToSelf(uid_t uid, gid_t gid) {
    return writeFile("/proc/self/setgroups", "deny") &&
           writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") &&
           writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
}

// A root of its own on a fresh tmpfs (only this mount namespace sees it): /.flatpak-info
// names the application, or is the one file of a FUSE file system nobody serves.
int ownRoot(const QByteArray& application, bool stuck) {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("razu-root", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return unavailable("mount a file system of its own");
    const QByteArray info = "/tmp/.flatpak-info";
    if (!writeFile(info, "[Application]\nname=" + application + "\nruntime=runtime/x\n"))
        return unavailable("write its sandbox description");
    if (stuck) {
        // The kernel holds every request until the server answers its first one, which this
        // process never reads.
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) return unavailable("open /dev/fuse");
        const QByteArray options =
            "fd=" + QByteArray::number(fuse) + ",rootmode=100644,user_id=0,group_id=0";
        if (::mount("razu-stuck", info.constData(), "fuse", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0)
            return unavailable("mount a FUSE file system");
    }
    if (::chdir("/tmp") != 0 || ::chroot(".") != 0) return unavailable("change its root");
    return 0;
}

// Connects to the display's socket and sends it over descriptor 3.
int lendConnection() {
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.startsWith(':')) return 1;
    const QByteArray number = display.mid(1).split('.').value(0);
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) return 1;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return unavailable("connect to the display");

    char byte = 'x';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &server, sizeof(int));
    if (::sendmsg(3, &message, MSG_NOSIGNAL) != 1) return unavailable("hand over its connection");
    ::close(server);
    while (::read(3, &byte, 1) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && QByteArray(argv[1]) == "--lend-connection") return lendConnection();

    using Answer = ForeignX11Window::Options::Answer;
    const QMap<QByteArray, Answer> answers{{"fill", Answer::fill},
                                           {"line", Answer::line},
                                           {"points", Answer::points},
                                           {"nothing", Answer::nothing}};
    ForeignX11Window::Options options;
    options.announcePid = true;
    options.keepGeometry = true;
    bool nonDumpable = false, ownPids = false, stuck = false;
    QByteArray cgroupApp, sandboxApp;
    for (int i = 1; i < argc; ++i) {
        const QByteArray option = argv[i];
        if (option == "--non-dumpable") {
            nonDumpable = true;
            continue;
        }
        if (option == "--own-pids") {
            ownPids = true;
            continue;
        }
        if (option == "--undecorated") {
            options.undecorated = true;
            continue;
        }
        if (option == "--without-background") {
            options.withoutBackground = true;
            continue;
        }
        if (option == "--stuck-sandbox-info") {
            stuck = true;
            sandboxApp = "org.example.Unanswered";
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "razu-foreign-window: %s needs a value\n", option.constData());
            return 2;
        }
        const QByteArray value = argv[++i];
        const QByteArrayList parts = value.split(',');
        if (option == "--geometry" && parts.size() == 4) {
            options.geometry =
                QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
        } else if (option == "--class" && parts.size() == 2) {
            options.instance = parts[0];
            options.windowClass = parts[1];
        } else if (option == "--gtk-id") {
            options.gtkApplicationId = value;
        } else if (option == "--title") {
            options.title = value;
        } else if (option == "--background") {
            options.background = value.toUInt(nullptr, 16);
        } else if (option == "--depth" && (value == "24" || value == "32")) {
            options.ownAlpha = value == "32";
        } else if (option == "--inner" && parts.size() == 2) {
            options.margin = parts[0].toInt();
            options.inner = parts[1].toUInt(nullptr, 16);
        } else if (option == "--answer" && answers.contains(value)) {
            options.answer = answers.value(value);
        } else if (option == "--drawing-child") {
            options.drawingChild = true;
            options.inner = value.toUInt(nullptr, 16);
        } else if (option == "--opacity") {
            options.opacity = value.toUInt(nullptr, 16);
        } else if (option == "--cgroup-app") {
            cgroupApp = value;
        } else if (option == "--sandbox-info") {
            sandboxApp = value;
        } else {
            std::fprintf(stderr, "razu-foreign-window: unknown option %s\n", option.constData());
            return 2;
        }
    }

    if (nonDumpable && ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return unavailable("become non-dumpable");

    // Joined before any namespace, so that it stays the group's outside view.
    QByteArray group, groupOrigin;
    if (!cgroupApp.isEmpty()) {
        groupOrigin = ownCgroupFolder();
        if (groupOrigin.isEmpty()) {
            errno = ENOENT;
            return unavailable("find its control group");
        }
        group = groupOrigin + "/app-flatpak-" + cgroupApp + '-' + QByteArray::number(::getpid()) +
                ".scope";
        if (::mkdir(group.constData(), 0755) != 0 && errno != EEXIST)
            return unavailable("make a control group");
        if (!writeFile(group + "/cgroup.procs", QByteArray::number(::getpid()))) {
            const int error = errno;
            ::rmdir(group.constData());
            errno = error;
            return unavailable("join a control group");
        }
    }
    const auto leaveGroup = [&] {
        if (group.isEmpty()) return;
        writeFile(groupOrigin + "/cgroup.procs", QByteArray::number(::getpid()));
        ::rmdir(group.constData());
    };

    const bool ownMounts = !sandboxApp.isEmpty();
    if (ownPids || ownMounts) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        const int flags =
            CLONE_NEWUSER | (ownPids ? CLONE_NEWPID : 0) | (ownMounts ? CLONE_NEWNS : 0);
        if (::unshare(flags) != 0) {
            const int error = errno;
            leaveGroup();
            errno = error;
            return unavailable("make namespaces of its own");
        }
        if (!mapRootToSelf(uid, gid)) {
            leaveGroup();
            return unavailable("map its user");
        }
        if (ownPids) {
            // The first child is process 1 of the new namespace; this one waits for it.
            const pid_t child = ::fork();
            if (child < 0) return unavailable("start its process");
            if (child > 0) {
                int status = 0;
                while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
                // Back in the group it came from, so that the one it made can go.
                leaveGroup();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
            }
            group.clear();
        }
    }

    ForeignX11Window window(options);
    if (!window.valid()) {
        std::fprintf(stderr, "razu-foreign-window: no X display\n");
        leaveGroup();
        return 1;
    }
    if (ownMounts) {
        // The display is connected; the root it was found through is left behind.
        if (const int status = ownRoot(sandboxApp, stuck)) return status;
    }
    std::printf("%u\n", window.id());
    std::fflush(stdout);
    std::vector<std::unique_ptr<ForeignX11Window>> more;
    QByteArray line;
    char byte;
    // How often the window inverts itself (never when zero), and when it does so next.
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds invertEvery{0};
    Clock::time_point nextInversion;
    // Answers its windows' exposures, as a program draws them again, and inverts the window
    // when it is time, while it reads its input.
    const auto nextByte = [&]() -> bool {
        while (true) {
            std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0},
                                        {window.fileDescriptor(), POLLIN, 0}};
            for (const auto& another : more)
                watched.push_back({another->fileDescriptor(), POLLIN, 0});
            int timeout = -1;
            if (invertEvery.count() > 0)
                timeout = int(std::max<std::chrono::milliseconds::rep>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(nextInversion - Clock::now())
                           .count()));
            if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) return false;
            window.answerExposures();
            if (invertEvery.count() > 0 && Clock::now() >= nextInversion) {
                window.invert();
                nextInversion += invertEvery;
            }
            for (const auto& another : more)
                another->answerExposures();
            if (watched[0].revents) return ::read(STDIN_FILENO, &byte, 1) > 0;
        }
    };
    while (nextByte()) {
        if (byte != '\n') {
            line += byte;
            continue;
        }
        const QByteArrayList words = line.split(' ');
        const QByteArrayList parts = words.value(1).split(',');
        const auto size = [](const QByteArray& word) {
            const QByteArrayList sides = word.split(',');
            return sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
        };
        if (words.size() == 4 && words[0] == "resize-loop") {
            const QSize sizes[] = {size(words[2]), size(words[3])};
            for (int i = 0; i < words[1].toInt() && sizes[0].isValid() && sizes[1].isValid(); ++i)
                window.requestGeometry(QRect(QPoint(), sizes[i % 2]), false);
            std::printf("resized\n");
            std::fflush(stdout);
        } else if (words.size() == 2 && words[0] == "place" && parts.size() == 4) {
            window.requestGeometry(
                QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()),
                true);
            std::printf("placed\n");
            std::fflush(stdout);
        } else if (words.size() == 2 && words[0] == "invert-every" && words[1].toInt() > 0) {
            invertEvery = std::chrono::milliseconds(words[1].toInt());
            nextInversion = Clock::now() + invertEvery;
            std::printf("inverting\n");
            std::fflush(stdout);
        } else if (words.size() >= 3 && words[0] == "open" && parts.size() == 4) {
            ForeignX11Window::Options another = options;
            another.geometry =
                QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
            another.title = line.mid(words[0].size() + words[1].size() + 2);
            more.push_back(std::make_unique<ForeignX11Window>(another));
            std::printf("%u\n", more.back()->id());
            std::fflush(stdout);
        }
        line.clear();
    }
    leaveGroup();
    return 0;
}
