#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace razu {

// Finds the file of a named icon the way the desktop's icon themes lay them out: in the
// themes' folders under each icon root, the size nearest to the one wanted, in the theme
// asked for, then the themes it inherits, then "hicolor"; else in the plain pixmaps
// folders. Building one reads the themes' index files and lists their folders once, so it
// belongs off the main thread, like everything under folders that anyone can mount.
class IconThemes {
public:
    struct Folders {
        QStringList roots;   // icon roots, e.g. ~/.local/share/icons, /usr/share/icons
        QStringList pixmaps; // e.g. /usr/share/pixmaps
    };

    // themes: the themes to look in first (the desktop's), most wanted first; extensions:
    // the image kinds that can be read ("png", "xpm", "svg"), most wanted first.
    IconThemes(const Folders& folders, const QStringList& themes, const QStringList& extensions);

    // The icon roots and pixmaps folders of the XDG data folders (and ~/.icons).
    static Folders standardFolders();

    // The file of the icon at about size pixels: an absolute path as it is, when it is a
    // file; nothing when no theme and no pixmaps folder has it.
    std::optional<QString> find(const QString& icon, int size) const;

private:
    struct Directory {
        enum class Type { fixed, scalable, threshold };
        Type type = Type::threshold;
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;

        // How far the folder's icons are from the size wanted; 0 when they fit it.
        int distance(int wanted) const;
    };
    struct File {
        QString path;
        int directory = 0; // in the theme's directories
        int extension = 0; // the rank of its extension
    };
    struct Theme {
        QList<Directory> directories;
        QHash<QString, QList<File>> files; // by icon name
    };

    void addTheme(const QString& name, int depth);

    Folders folders_;
    QStringList extensions_;
    QStringList names_; // of the themes read, in the order of looking
    QList<Theme> themes_;
};

} // namespace razu
