#include "core/shell/StatusMenu.h"

#include "core/shell/ShortcutNames.h"

namespace razu::StatusMenu {

namespace {

using Action = StatusMenuAction;

StatusMenuRow item(QString title, Action action, std::optional<QString> hint = std::nullopt,
                   std::optional<HotKeySpec> chord = std::nullopt) {
    StatusMenuRow row;
    row.title = std::move(title);
    row.action = action;
    // Keys are only shown with a hint that says them.
    if (hint && !hint->isEmpty()) row.chord = chord;
    row.hint = std::move(hint);
    return row;
}

// The keysym name of a key equivalent: a letter or digit names itself.
std::optional<QString> keysymOfEquivalent(const QString& key) {
    if (key.size() != 1) return std::nullopt;
    if (key.at(0).isLetterOrNumber()) return key.toLower();
    if (key == QLatin1String(",")) return QStringLiteral("comma");
    if (key == QLatin1String(".")) return QStringLiteral("period");
    return std::nullopt;
}

} // namespace

QList<StatusMenuRow> rewindRows(const StatusMenuInput& input) {
    if (!input.rewind) return {};
    const StatusMenuInput::Rewind& rewind = *input.rewind;
    if (!rewind.captureEnabled && !rewind.state.orgForbidden) return {};

    QList<StatusMenuRow> rows;
    StatusMenuRow header;
    header.kind = StatusMenuRow::Kind::header;
    header.title = rewind.header.line();
    header.enabled = false;
    header.header = rewind.header;
    rows.append(header);
    if (rewind.state.orgForbidden) return rows;

    const QString pauseHint = rewind.pauseHint.value_or(QString());
    if (!rewind.state.paused) {
        rows.append(item(QStringLiteral("Pause for 1 hour"), Action::rewindPauseHour, pauseHint,
                         rewind.pauseChord));
        rows.append(item(QStringLiteral("Pause until tomorrow"), Action::rewindPauseTomorrow));
    } else {
        rows.append(item(QStringLiteral("Resume Rewind"), Action::rewindResume, pauseHint,
                         rewind.pauseChord));
    }
    rows.append(item(QStringLiteral("Forget the last 5 minutes"), Action::rewindForgetFive));
    rows.append(item(QStringLiteral("Forget the last hour"), Action::rewindForgetHour));
    rows.append(item(QStringLiteral("Open today's Rewind"), Action::openRewind));
    return rows;
}

QList<StatusMenuRow> rows(const StatusMenuInput& input) {
    QList<StatusMenuRow> rows = rewindRows(input);
    if (!rows.isEmpty()) rows.append(StatusMenuRow::separator());

    if (input.snapsLimit) {
        StatusMenuRow limit = item(*input.snapsLimit, Action::none);
        limit.enabled = false;
        rows.append(limit);
    } else {
        rows.append(item(QStringLiteral("Vuze area"), Action::razuScreenshot, input.areaHint,
                         input.areaChord));
        rows.append(item(QStringLiteral("Vuze screen"), Action::razuFullScreen, input.screenHint,
                         input.screenChord));
    }
    rows.append(item(QStringLiteral("Vuze clipboard"), Action::razuClipboard, input.clipboardHint,
                     input.clipboardChord));

    if (input.voiceModelDownloaded) {
        // Voice notes are hold-to-talk: the item only shows the chord.
        StatusMenuRow voice =
            item(QStringLiteral("Voice note"), Action::none,
                 input.voiceHint.isEmpty() ? QString() : QStringLiteral("hold ") + input.voiceHint,
                 input.voiceChord);
        voice.enabled = false;
        rows.append(voice);
    } else {
        rows.append(item(QStringLiteral("Voice note — download model in Settings"),
                         Action::openVoiceSettings, input.voiceHint, input.voiceChord));
    }

    const bool underWay =
        input.meeting == MeetingState::recording || input.meeting == MeetingState::paused;
    const QString meetingHint = input.meetingChord.value_or(QString());
    if (!underWay) {
        rows.append(item(QStringLiteral("Record meeting"), Action::recordMeeting, meetingHint,
                         input.meetingKeys));
    } else {
        rows.append(item(QStringLiteral("Stop recording"), Action::stopMeeting, meetingHint,
                         input.meetingKeys));
        rows.append(item(input.meeting == MeetingState::recording
                             ? QStringLiteral("Pause recording")
                             : QStringLiteral("Resume recording"),
                         Action::pauseMeeting));
    }

    if (input.desktopLimit) {
        StatusMenuRow limit = item(*input.desktopLimit, Action::none);
        limit.enabled = false;
        rows.append(limit);
    }

    rows.append(StatusMenuRow::separator());
    rows.append(item(QStringLiteral("Open today's board"), Action::openToday));
    if (!input.nativeCombos)
        rows.append(item(QStringLiteral("Use native ") + HotKeyMap::nativeCombosText() +
                             QStringLiteral("…"),
                         Action::explainNativeCombos));

    rows.append(StatusMenuRow::separator());
    StatusMenuRow settings = item(QStringLiteral("Settings…"), Action::openSettings);
    settings.keyEquivalent = QStringLiteral(",");
    rows.append(settings);
    StatusMenuRow quit = item(QStringLiteral("Quit Brisquel Vuze"), Action::quitRequested);
    quit.keyEquivalent = QStringLiteral("q");
    rows.append(quit);
    return rows;
}

QString exportedLabel(const StatusMenuRow& row) {
    // The capturing header's red glyph goes as the row's icon (exportedRedDot): once.
    QString label = exportedRedDot(row) ? row.header->text : row.title;
    if (!row.hint.value_or(QString()).isEmpty() && exportedShortcut(row).isEmpty())
        label += QLatin1Char('\t') + *row.hint;
    return label.replace(QLatin1Char('_'), QStringLiteral("__"));
}

bool exportedRedDot(const StatusMenuRow& row) {
    return row.kind == StatusMenuRow::Kind::header && row.header &&
           row.header->color == RewindMenuHeader::Color::red;
}

QStringList exportedShortcut(const StatusMenuRow& row) {
    HotKeySpec::Modifiers modifiers;
    std::optional<QString> key;
    if (!row.keyEquivalent.isEmpty()) {
        modifiers = HotKeySpec::Modifiers::control;
        key = keysymOfEquivalent(row.keyEquivalent);
    } else if (row.chord) {
        modifiers = row.chord->modifiers;
        key = ShortcutNames::keysymName(row.chord->keyCode);
    }
    if (!key) return {};
    QStringList tokens;
    if (modifiers.contains(HotKeySpec::Modifiers::control)) tokens << QStringLiteral("Control");
    if (modifiers.contains(HotKeySpec::Modifiers::option)) tokens << QStringLiteral("Alt");
    if (modifiers.contains(HotKeySpec::Modifiers::shift)) tokens << QStringLiteral("Shift");
    if (modifiers.contains(HotKeySpec::Modifiers::command)) tokens << QStringLiteral("Super");
    tokens << *key;
    return tokens;
}

} // namespace razu::StatusMenu
