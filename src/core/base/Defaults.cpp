#include "core/base/Defaults.h"

#include "core/base/Paths.h"

#include <QSettings>

namespace razu {

Defaults::Defaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

Defaults::~Defaults() = default;

Defaults& Defaults::standard() {
    static Defaults* defaults = new Defaults(paths::defaultsFile());
    return *defaults;
}

QString Defaults::filePath() const {
    std::lock_guard lock(mutex_);
    return settings_->fileName();
}

bool Defaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(key);
}

QVariant Defaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->value(key);
}

std::optional<QString> Defaults::string(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() == QMetaType::QStringList) return std::nullopt;
    if (!v.canConvert<QString>()) return std::nullopt;
    return v.toString();
}

std::optional<bool> Defaults::boolean(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return std::nullopt;
}

std::optional<double> Defaults::number(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    return v.toByteArray();
}

void Defaults::set(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(key, value);
        settings_->sync();
    }
    emit changed(key);
}

void Defaults::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        settings_->remove(key);
        settings_->sync();
    }
    emit changed(key);
}

} // namespace razu
