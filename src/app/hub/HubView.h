#pragma once

#include "core/day/HubModel.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace razu {

class HubStore;

// The hub panel's content, 360 wide, its height following the rows: a palette line, its
// hint, and the store's sections as titled lists of rows. A click on a row that carries an
// action hands the action to onAction. The palette only says it is not available yet.
// Rows carry the object name "row-" + their id, the palette "palette", its hint
// "paletteHint".
class HubView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 360;
    static inline const QString paletteUnavailable =
        QStringLiteral("the palette is not available yet");

    HubView(HubStore& store, std::function<void(const HubAction&)> onAction,
            QWidget* parent = nullptr);

private:
    void render();

    HubStore& store_;
    std::function<void(const HubAction&)> onAction_;
    QLineEdit* palette_;
    QLabel* hint_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
};

} // namespace razu
