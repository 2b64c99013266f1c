#pragma once

#include <QProxyStyle>

namespace razu {

// The desktop's style (Fusion under every Qt platform theme here), with what it draws too
// faintly to be read made plain: placeholder text reads at 4.5:1 against its field, and the
// boxes of check boxes and radio buttons and the frames of text fields stand out from the
// window by 3:1 (Fusion draws them a shade of the window's own colour, which on a dark
// window is no edge at all). The colours follow the palette, light or dark.
class ReadableStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps a fresh copy of the style the application has now.
    ReadableStyle();

    // Makes the application use it (once; a later call does nothing).
    static void install();

    // The colour of a control's edge over the window of the palette.
    static QColor edge(const QPalette& palette);

    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace razu
