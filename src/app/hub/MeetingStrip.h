#pragma once

#include "core/day/HubModel.h"
#include "core/voice/MeetingStrip.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace razu {

class HubStore;

namespace hubparts {

class ClickLabel;
class Dot;
class TextBlock;

// Shown while a meeting records: the recording dot with the elapsed time, pause (or resume)
// and stop, the meeting's title as an editable line, the latest caption on up to two lines,
// and a passing note under it.
class MeetingStrip : public QWidget {
public:
    MeetingStrip(HubStore& store, std::function<void(const HubAction&)> onAction, QWidget* parent);

    void sync(const MeetingStripState& state);

private:
    HubStore& store_;
    Dot* dot_;
    QLabel* status_;
    ClickLabel* pause_;
    QLineEdit* title_;
    TextBlock* caption_;
    QLabel* note_;
};

} // namespace hubparts
} // namespace razu
