#pragma once

#include "core/day/HubModel.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace razu {

// What one palette text means: something to capture, a "/command", a "?search" or nothing.
struct PaletteInput {
    struct Capture {
        PaletteCapture capture;
        bool operator==(const Capture&) const = default;
    };
    // The name is lower-cased and may be empty; the arguments keep their case.
    struct Command {
        QString name;
        QString args;
        bool operator==(const Command&) const = default;
    };
    // The query is never empty and keeps its case.
    struct Search {
        QString query;
        bool operator==(const Search&) const = default;
    };
    struct Empty {
        bool operator==(const Empty&) const = default;
    };

    std::variant<Capture, Command, Search, Empty> value;

    static PaletteInput capture(PaletteCapture capture) { return {Capture{std::move(capture)}}; }
    static PaletteInput command(QString name, QString args) {
        return {Command{std::move(name), std::move(args)}};
    }
    static PaletteInput search(QString query) { return {Search{std::move(query)}}; }
    static PaletteInput empty() { return {Empty{}}; }

    bool operator==(const PaletteInput&) const = default;
};

// One row of the palette's command table.
struct PaletteCommand {
    QString id;    // what the hub store runs the command by: lower case, words joined by "-"
    QString title; // lower case, words joined by a space
    QString hint;  // one line shown beside the title
    std::optional<QString> hotkey; // the label of the global hot key doing the same thing

    bool operator==(const PaletteCommand&) const = default;
};

// The palette's pure rules. No state; callable from any thread.
namespace Palette {

// What a palette text means. Never fails: text that is nothing else is a note.
PaletteInput parse(const QString& text);

// The fixed table of commands, in its fixed order. Hot-key labels come from the hints;
// without hints no command carries one.
QList<PaletteCommand> commands(const std::optional<CaptureHints>& hints = std::nullopt);

// The commands, in table order, whose id or title starts with the typed command name (an
// optional leading "/" is ignored). An empty query matches them all.
QList<PaletteCommand> suggestions(const QString& query,
                                  const std::optional<CaptureHints>& hints = std::nullopt);

// The minutes the argument of "/forget" asks for: 5 (also for no argument), 15 or 60;
// nothing when the argument is in no accepted form.
std::optional<int> forgetMinutes(const QString& args);

} // namespace Palette

} // namespace razu
