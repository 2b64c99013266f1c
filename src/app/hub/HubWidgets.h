#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace razu::hubparts {

// The small widgets the hub's parts are built of.

void setTextIfChanged(QLabel* label, const QString& text);

// Puts the views of `layout` in the order `now` names, when it differs from `before` (the
// order they stand in): all are taken out and added back, and `before` becomes `now`. Every
// id in `now` has its view.
template <typename View>
void followOrder(QBoxLayout* layout, const QMap<QString, View*>& views, QStringList& before,
                 const QStringList& now) {
    if (now == before) return;
    for (const QString& id : std::as_const(before))
        if (View* view = views.value(id)) layout->removeWidget(view);
    for (const QString& id : now) {
        View* view = views.value(id);
        layout->addWidget(view);
        view->show();
    }
    before = now;
}

// A one-line label that gives way when its row runs out of room: what does not fit ends
// in "…", and the whole text is then its tooltip. It asks for its full text's width, but
// takes as little as an ellipsis, or as `keep` points of its text when that is more.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent, int keep = 0);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    int keep_;
    QString full_;
};

// A plain-style button: a label that runs its callback on a click inside it.
class ClickLabel : public QLabel {
public:
    explicit ClickLabel(QWidget* parent);
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A filled circle.
class Dot : public QWidget {
public:
    Dot(int size, QWidget* parent);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// The thin line between the panel's parts.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace razu::hubparts
