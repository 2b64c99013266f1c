#pragma once

#include <QString>

#include <optional>

namespace razu::PresenceMarker {

// While the application runs, "razu-running" in the folder it shares with the service's
// command-line tool holds its process id, so other programs can tell that it is running.
inline constexpr const char* filename = "razu-running";

// The marker file inside a folder.
QString url(const QString& directory);

// Creates the folder and writes the id and a line feed, atomically (a reader never sees a
// half-written file). Never fails its caller.
void write(const QString& directory, qint32 pid);

// Deletes the marker. A missing file is no error; nothing is reported.
void remove(const QString& directory);

// The process id in the marker: a base-10 32-bit number, optionally signed, with white
// space around it; only values above 0 count. Whether that process still runs is not asked.
std::optional<qint32> pid(const QString& directory);

} // namespace razu::PresenceMarker
