#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

namespace razu {

class HubStore;

namespace hubparts {

// A row's face: a 5 % square until the store hands over the picture, asked once while the
// thumbnail lives.
class AuthThumb : public QWidget {
public:
    AuthThumb(const QUrl& url, HubStore& store, QWidget* parent);
    const QUrl& url() const { return url_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QUrl url_;
    HubStore& store_;
    QImage image_;
    bool requested_ = false;
};

} // namespace hubparts
} // namespace razu
