// A window of a process of its own, for tests that need another program on the screen: it
// announces its process id and whatever the options say, prints its window id and stays
// until its standard input closes.
//
//   razu-foreign-window [--geometry X,Y,W,H] [--class INSTANCE,CLASS] [--gtk-id ID]
//                       [--title TEXT] [--background [AA]RRGGBB] [--depth 24|32]
//
// At depth 32 the window is drawn through a 32-bit visual, the background's AA its alpha.

#include "support/ForeignX11Window.h"

#include <QByteArrayList>

#include <cstdio>
#include <unistd.h>

using razu::test::ForeignX11Window;

int main(int argc, char** argv) {
    ForeignX11Window::Options options;
    options.announcePid = true;
    options.keepGeometry = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        const QByteArray value = argv[i + 1];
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
        } else {
            std::fprintf(stderr, "razu-foreign-window: unknown option %s\n", option.constData());
            return 2;
        }
    }
    ForeignX11Window window(options);
    if (!window.valid()) {
        std::fprintf(stderr, "razu-foreign-window: no X display\n");
        return 1;
    }
    std::printf("%u\n", window.id());
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
