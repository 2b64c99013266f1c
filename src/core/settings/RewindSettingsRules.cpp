#include "core/settings/RewindSettingsRules.h"

#include "core/base/Text.h"
#include "core/day/HubModel.h"
#include "core/rewind/RewindExclusions.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace razu::RewindSettingsRules {
namespace {

const QString kLuna = QStringLiteral("codex/gpt-6-luna");
const QString kSol = QStringLiteral("codex/gpt-6-sol");

const QMap<QString, QString>& builtInNames() {
    static const QMap<QString, QString> names{
        {QStringLiteral("com.1password.1password"), QStringLiteral("1Password")},
        {QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("1Password 7")},
        {QStringLiteral("com.agilebits.onepassword-osx"), QStringLiteral("1Password 6")},
        {QStringLiteral("com.apple.keychainaccess"), QStringLiteral("Keychain Access")},
        {QStringLiteral("com.apple.passwords"), QStringLiteral("Passwords")},
        {QStringLiteral("com.bitwarden.desktop"), QStringLiteral("Bitwarden")},
        {QStringLiteral("1password"), QStringLiteral("1Password")},
        {QStringLiteral("bitwarden"), QStringLiteral("Bitwarden")},
        {QStringLiteral("keepassxc"), QStringLiteral("KeePassXC")},
        {QStringLiteral("org.keepassxc.keepassxc"), QStringLiteral("KeePassXC")},
        {QStringLiteral("seahorse"), QStringLiteral("Passwords and Keys")},
        {QStringLiteral("org.gnome.seahorse.application"), QStringLiteral("Passwords and Keys")},
        {QStringLiteral("kwalletmanager5"), QStringLiteral("KWalletManager")},
        {QStringLiteral("kwalletmanager"), QStringLiteral("KWalletManager")},
        {QStringLiteral("org.kde.kwalletmanager5"), QStringLiteral("KWalletManager")},
        {QStringLiteral("org.kde.kwalletmanager"), QStringLiteral("KWalletManager")},
    };
    return names;
}

QString plural(qint64 count, const QString& noun) {
    return QString::number(count) + QLatin1Char(' ') + noun +
           (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString describe(const RewindAPIError& error) {
    using Kind = RewindAPIError::Kind;
    switch (error.kind) {
    case Kind::notSignedIn:
        return QStringLiteral("sign in (Account tab) to sync Rewind settings");
    case Kind::transport:
        return QStringLiteral("brisquel unreachable — kept on this computer, retrying later");
    case Kind::invalid:
        return text::prefixCharacters(error.text, 120);
    case Kind::refused:
        if (error.code == QLatin1String("rewind_forbidden"))
            return QStringLiteral("turned off by your organization");
        return QStringLiteral("refused: ") + error.code;
    case Kind::http:
        return QStringLiteral("the server answered HTTP ") + QString::number(error.status);
    case Kind::decode:
        return QStringLiteral("could not read the server's answer");
    case Kind::conflict:
        return QStringLiteral("changed elsewhere — reopen Settings to see the latest");
    }
    return {};
}

std::optional<QString> normalizedSite(const QString& typed) {
    QString site = text::fullTrim(typed).toLower();
    if (site.startsWith(QLatin1String("https://"))) site.remove(0, 8);
    if (site.startsWith(QLatin1String("http://"))) site.remove(0, 7);
    const qsizetype cut = site.indexOf(QRegularExpression(QStringLiteral("[/?#:]")));
    if (cut >= 0) site.truncate(cut);
    if (site.startsWith(QLatin1String("www."))) site.remove(0, 4);
    if (!site.contains(QLatin1Char('.')) || site.contains(QLatin1Char(' '))) return std::nullopt;
    return site;
}

QString siteHint() {
    return QStringLiteral("type a domain, e.g. ") + exampleSite;
}

std::optional<QString> builtInName(const QString& bundleID) {
    const auto found = builtInNames().constFind(bundleID.toLower());
    if (found == builtInNames().constEnd()) return std::nullopt;
    return *found;
}

QStringList builtInLabels() {
    QStringList ids = RewindExclusions::builtInBundleIDs().values();
    std::sort(ids.begin(), ids.end());
    QStringList labels;
    for (const QString& id : ids) {
        // The original platform's own password programs have no Linux counterpart to name:
        // they stay excluded but are not listed.
        if (id.startsWith(QLatin1String("com.apple."), Qt::CaseInsensitive)) continue;
        QString name = builtInName(id).value_or(id);
        if (name.startsWith(QLatin1String("1Password"))) name = QStringLiteral("1Password");
        if (!labels.contains(name)) labels.append(name);
    }
    return labels;
}

QString alwaysExcluded(const QString& name) {
    return name + QStringLiteral(" is always excluded");
}

QString forgetLine(qint64 minutes, qint64 frames) {
    const QString window =
        minutes < 60 ? QString::number(minutes) + QStringLiteral(" min") : QStringLiteral("hour");
    return QStringLiteral("forgot the last ") + window + QStringLiteral(" · ") +
           plural(frames, QStringLiteral("frame"));
}

QString backlogLine(qint64 frames, qint64 bytes) {
    return plural(frames, QStringLiteral("frame")) + QStringLiteral(" · ") +
           HubViewModel::byteLabel(bytes);
}

int whole(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(std::round(value), double(INT_MIN), double(INT_MAX)));
}

int truncated(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
}

QList<int> options(const QList<int>& fixed, int current) {
    if (fixed.contains(current)) return fixed;
    QList<int> all = fixed;
    all.append(current);
    std::sort(all.begin(), all.end());
    return all;
}

QString cadenceLabel(int seconds) {
    if (seconds == 3) return QStringLiteral("every 3 s (default)");
    return QStringLiteral("every ") + QString::number(seconds) + QStringLiteral(" s");
}

QString retentionLabel(int days) {
    return QString::number(days) + QStringLiteral(" days");
}

QStringList modelOptions(const QString& current) {
    QStringList ids{kLuna, kSol};
    if (!ids.contains(current)) ids.append(current);
    return ids;
}

QString modelLabel(const QString& id) {
    if (id == kLuna) return QStringLiteral("GPT-6 Luna (cheap, default for passes)");
    if (id == kSol) return QStringLiteral("GPT-6 Sol (careful, default for re-review)");
    return id;
}

QString modelShortLabel(const QString& id) {
    if (id == kLuna) return QStringLiteral("GPT-6 Luna");
    if (id == kSol) return QStringLiteral("GPT-6 Sol");
    return id;
}

std::optional<QTime> closeAt(const QString& stored) {
    QList<qint64> parts;
    for (const QString& piece : stored.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A decimal integer: an optional sign and digits, nothing else.
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        if (!integer.match(piece).hasMatch()) continue;
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok);
        // A number too long for an integer does not read as one.
        if (ok) parts.append(value);
    }
    if (parts.size() != 2) return QTime(18, 30);
    const qint64 hour = parts[0];
    const qint64 minute = parts[1];
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    return QTime(int(hour), int(minute));
}

QString closeAtText(int hour, int minute) {
    return QString::asprintf("%02d:%02d", hour, minute);
}

QString taviHint(qint64 passMinutes, bool vision) {
    QString hint = QStringLiteral("every ") + QString::number(passMinutes) +
                   QStringLiteral(" active minutes tavi reads the latest frames' text");
    if (vision) hint += QStringLiteral(" and a few keyframes");
    return hint + QStringLiteral(", then updates her column. Separate from capture.");
}

QString cadenceHint(double maxGapMinutes) {
    return QStringLiteral("a frame is kept when the screen changes or you switch apps, at least "
                          "one every ") +
           QString::number(truncated(maxGapMinutes)) + QStringLiteral(" min while you work");
}

} // namespace razu::RewindSettingsRules
