#pragma once

#include "core/settings/SettingsTab.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace razu {

class RewindSettingsModel;
class SettingsModel;
class SettingsView;

// Owns the settings window: builds it around the settings view on the first show, brings
// it to the front on every show, and only hides it when it is closed (its close button,
// Escape or Ctrl+W), cancelling a sign-in that is still running. Main thread only.
class SettingsHost : public QObject {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Brisquel Vuze \u2014 Settings");

    SettingsHost(std::unique_ptr<SettingsModel> model, std::unique_ptr<RewindSettingsModel> rewind,
                 QObject* parent = nullptr);
    ~SettingsHost() override;

    SettingsModel& model() const { return *model_; }
    RewindSettingsModel& rewind() const { return *rewind_; }
    // The window, once the first show built it.
    QWidget* window() const { return window_.get(); }

    // Builds the window the first time, re-reads the model, raises and activates it, on the
    // tab given; without one, on the tab the user left it on.
    void show(std::optional<SettingsTab> tab = std::nullopt);
    // The window was closed (it stays, hidden).
    void windowWillClose();

private:
    std::unique_ptr<SettingsModel> model_;
    std::unique_ptr<RewindSettingsModel> rewind_;
    std::unique_ptr<QWidget> window_;
    SettingsView* view_ = nullptr;
};

} // namespace razu
