#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <optional>

namespace vantrel {

// The application's logo in a rounded square. Framed, it sits on a gradient of the accent colour
// (inset, so the gradient shows around it); unframed it fills the square. A glyph set in its place
// (a signed-in person) is drawn in white on the gradient, and so is the fallback glyph when the logo
// cannot be drawn.
class LogoBadge : public QWidget {
    Q_OBJECT
public:
    LogoBadge(int size, int radius, bool framed, Glyph fallback, QWidget* parent = nullptr);

    void setAccent(const QColor& accent);
    // A glyph instead of the logo; none shows the logo again.
    void setGlyph(std::optional<Glyph> glyph);
    bool showsLogo() const { return !_glyph && !_logo.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon _logo;
    int _radius;
    bool _framed;
    Glyph _fallback;
    std::optional<Glyph> _glyph;
    QColor _accent;
};

}  // namespace vantrel
