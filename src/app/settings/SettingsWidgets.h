#pragma once

#include "core/settings/SettingsForms.h"

#include <QFont>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractSpinBox;
class QBoxLayout;
class QComboBox;
class QPushButton;
class QFormLayout;
class QVBoxLayout;

namespace razu {

class Defaults;

// The pieces every settings tab is made of.
namespace SettingsWidgets {

// The 12 pt monospaced font of chords, counts and paths.
const QFont& mono();

// The 10 pt monospaced font of hints and link buttons.
const QFont& hintFont();

// The label's text at the share (0 to 1) of its strength over the window, as secondary and
// tertiary text are drawn, but never fainter than text that reads.
void dim(QLabel* label, double share);

// A line of help text: 10 pt monospaced in a faint colour, wrapping over as many lines as
// the width needs. Shown as plain text.
QLabel* hint(const QString& text, const QString& objectName = {});
// A section header: an upper-case word, 10 pt monospaced, medium weight.
QLabel* micro(const QString& text);
// A value in the monospaced font, in the secondary colour.
QLabel* value(const QString& text, const QString& objectName = {});

// A flat button that reads like a link, in the hint font.
QPushButton* linkButton(const QString& text, const QString& objectName = {});

// A picker of the rows (shown text, stored value): closed, it shows its choice whole, or,
// where the form is too narrow for it, the row's short text (shortTextRole) when that
// fits, else the text cut with "…"; the whole of it is always in its tooltip.
QComboBox* picker(const QString& objectName = {}, const PickerOptions& rows = {});
inline constexpr int shortTextRole = Qt::UserRole + 10;

// Shows the hint with the text, or hides it when there is none.
void showHint(QLabel* label, const QString& text);

// Calls render whenever one of the keys is written, by anyone. The connection ends with
// the context object.
void followKeys(Defaults& defaults, QObject* context, const QStringList& keys,
                std::function<void()> render);

// Lets every picker, stepper and time field under root take the mouse wheel only once the
// user has chosen it, by a click or by moving the focus to it with the keyboard, and while
// it keeps the focus: over any other, the wheel scrolls the page it is on. The focus a
// control gets because its tab was shown or its window activated does not count, and the
// wheel gives no control the focus. The keys that change a value without opening the
// control (arrows, pages, type-ahead) follow the same rule: until the user chose the
// control they go to the page and the window. Covers the controls that exist when it is
// called.
void wheelOnlyWhenFocused(QWidget* root);

// Follows whether the user is typing into the field: from the first edit of its text until
// the text is taken (Return, or the focus leaving). Meanwhile a newer value brought into
// the tab must not replace what is being typed; isTyping() tells.
void trackTyping(QAbstractSpinBox* field);
bool isTyping(const QAbstractSpinBox* field);

} // namespace SettingsWidgets

// One tab: a scrolling column of sections, each a header, a form of rows and a footer.
// In a window made large the column keeps to the left at a readable width (readableWidth,
// or what its rows need when that is more), so that labels, pickers and chords stay together.
class SettingsPage : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int readableWidth = 640;

    explicit SettingsPage(QWidget* parent = nullptr);

    // The column of sections, as the page lays it out.
    QWidget* content() const { return content_; }

protected:
    // A new section under the header (none for an empty text): its form, to add rows to.
    QFormLayout* section(const QString& header);
    // A footer of hints under the last section.
    QVBoxLayout* footer();
    // Ends the column, so that short tabs keep their sections at the top.
    void finish();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepReadableWidth();

    QWidget* content_;
    QVBoxLayout* column_;
};

} // namespace razu
