#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace razu {

// The application's user defaults: plain string keys, each read by the feature that
// owns it. Backed by a settings file; safe to use from any thread. `changed` is emitted
// (on the thread that wrote) after every set or remove.
class Defaults : public QObject {
    Q_OBJECT
public:
    explicit Defaults(const QString& filePath, QObject* parent = nullptr);
    ~Defaults() override;

    // The process-wide instance over paths::defaultsFile().
    static Defaults& standard();

    bool contains(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    QVariant value(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

    QString filePath() const;

signals:
    void changed(const QString& key);

private:
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace razu
