#pragma once

#include "core/service/RazuCalls.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace razu {

// The wording and the small rules of the Rewind settings: one line per error, typed sites,
// the names of the always-excluded applications, and the values and labels of the Rewind
// tab's controls. Pure functions.
namespace RewindSettingsRules {

// One short line for a failed Rewind settings call.
QString describe(const RewindAPIError& error);

// A typed site as a bare lower-case domain: without blanks around it, scheme, "www.",
// port, path, query or fragment. Nothing when the rest has no dot or holds a space.
std::optional<QString> normalizedSite(const QString& text);
// The example in the site hint and the site field's placeholder.
inline const QString exampleSite = QStringLiteral("example.com");
// "type a domain, e.g. example.com".
QString siteHint();

// The display name of an always-excluded application (looked up lower-cased).
std::optional<QString> builtInName(const QString& bundleID);
// The always-excluded applications as the tab lists them: by identifier in code-point
// order, named, every 1Password as one, each name once.
QStringList builtInLabels();
// "<name> is always excluded".
QString alwaysExcluded(const QString& name);

// "forgot the last 5 min · 12 frames" / "forgot the last hour · 1 frame".
QString forgetLine(qint64 minutes, qint64 frames);
// "3 frames · 1.2 MB".
QString backlogLine(qint64 frames, qint64 bytes);

// A Double setting as the whole number a picker or stepper holds: rounded half away from
// zero, and kept within the range of an int (not a number: 0).
int whole(double value);
// The same cut toward zero, as the labels show it.
int truncated(double value);

// A picker's values: the fixed ones, plus the current one in order when it is not among
// them.
QList<int> options(const QList<int>& fixed, int current);
// "every 3 s (default)", "every 5 s".
QString cadenceLabel(int seconds);
// "30 days".
QString retentionLabel(int days);

// The two fixed model ids, then the current one when it is another.
QStringList modelOptions(const QString& current);
// "GPT-6 Luna (cheap, default for passes)", "GPT-6 Sol (careful, default for re-review)",
// else the id itself.
QString modelLabel(const QString& id);
// "GPT-6 Luna", "GPT-6 Sol": the label without its note, for a picker too narrow for it;
// else the id itself.
QString modelShortLabel(const QString& id);

// The end-of-day close time of a stored "HH:mm": 18:30 when the text is not two integers,
// nothing when they are no time of day (the picker then shows the current time).
std::optional<QTime> closeAt(const QString& stored);
// "07:05".
QString closeAtText(int hour, int minute);

// The hints of the REWIND and CADENCE sections.
QString taviHint(qint64 passMinutes, bool vision);
QString cadenceHint(double maxGapMinutes);
inline const QString personalSpaceHint = QStringLiteral(
    "frames go only to your personal space, encrypted with its key. Nobody else in your org, "
    "admins included, can open them. Off until you turn it on.");
inline const QString forbiddenHint =
    QStringLiteral("turned off by your organization — an admin can allow Rewind");

} // namespace RewindSettingsRules

} // namespace razu
