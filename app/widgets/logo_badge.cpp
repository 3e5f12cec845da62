/*
 * Paints a rounded square holding the window icon or a white glyph. The setters store a value and
 * ask for a repaint; paintEvent then takes one of three ways: the logo alone, the logo on the
 * accent gradient, or a glyph on that gradient.
 */
#include "app/widgets/logo_badge.h"

#include "app/widgets/icons.h"
#include "app/widgets/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

LogoBadge::LogoBadge(int size, int radius, bool framed, Glyph fallback, QWidget* parent)
    : QWidget(parent),
      _logo(vantrelWindowIcon()),
      _radius(radius),
      _framed(framed),
      _fallback(fallback),
      _accent(QColor(palette::kDefaultAccent)) {
    setFixedSize(size, size);
}

void LogoBadge::setAccent(const QColor& accent) {
    _accent = accent;
    update();
}

void LogoBadge::setGlyph(std::optional<Glyph> glyph) {
    _glyph = glyph;
    update();
}

void LogoBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), _radius, _radius);
    // Set before any drawing, so the logo and the gradient alike get the rounded corners.
    p.setClipPath(clip);
    if (showsLogo() && !_framed) {
        _logo.paint(&p, rect());
        return;
    }
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, _accent.lighter(125));
    g.setColorAt(1, _accent.darker(150));
    p.fillRect(rect(), g);
    if (showsLogo()) {
        // The logo keeps an eighth of the side clear on every edge.
        const int inset = width() / 8;
        // Integer division: a 60 px badge has an inset of 7 and a logo of 46 px.
        _logo.paint(&p, rect().adjusted(inset, inset, -inset, -inset));
        return;
    }
    const qreal inset = width() * 0.21;
    paintGlyph(p, _glyph.value_or(_fallback), QRectF(rect()).adjusted(inset, inset, -inset, -inset),
               Qt::white);
}

}  // namespace vantrel
