#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace razu::test {

// One object of another program's accessible tree as the accessibility bus (AT-SPI)
// describes it: what its widgets say they show, read without looking at pixels.
struct AccessibleNode {
    QString name; // a label's text, a window's title, a button's caption
    QString role; // AT-SPI's name of the role: "label", "tool tip", "text", "frame", ...
    QString text; // the contents of a text object (an edit field); empty for others
    bool showing = false;
    QRect extents; // where it is on the screen, when it is showing; empty when unknown
    QList<AccessibleNode> children; // none read below an object that is not showing

    // Every name and text of this node and those below it that are showing, depth first.
    QStringList shownStrings() const;
    // The nodes (this one included) for which `match` holds, depth first.
    QList<const AccessibleNode*>
    find(const std::function<bool(const AccessibleNode&)>& match) const;
};

// The accessible tree of the program with this process id as it stands now: the
// application, with its top-level windows as children. Nothing when the session has no
// accessibility bus or the program has not joined it (Qt joins when started with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON set, as AppProcess does).
std::optional<AccessibleNode> accessibleTree(qint64 pid);

// Every showing name and text of the program's windows (of those titled `windowTitle` when
// it is given), or empty when they cannot be read.
QStringList shownStrings(qint64 pid, const QString& windowTitle = {});

// The middle of the first showing object of the program's window titled `windowTitle` (any
// window when empty) whose name contains `part`, of the role when one is given, and whose
// place on the screen is known: where a click on it lands.
std::optional<QPoint> shownAt(qint64 pid, const QString& windowTitle, const QString& part,
                              const QString& role = {});

} // namespace razu::test
