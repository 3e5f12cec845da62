/*
 * Draws the interface's icons as vector shapes in a given colour, straight onto a painter or into
 * cached pixmaps and icons. glyphIcon asks glyphPixmap for two resolutions, glyphPixmap paints on
 * a cache miss through paintGlyph, and paintGlyph maps the 24-unit space onto the target box
 * before drawGlyph picks the shape. Cases in drawGlyph change the pen, brush and even the clip
 * without putting them back, so it relies on the save and restore around it in paintGlyph.
 */
#include "app/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace vantrel {

namespace {

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

// A head over shoulders, centred on `cx`.
void drawPerson(QPainter& p, qreal cx, const QColor& c, const QPen& pen) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The head ends at y 11.3 and the shoulders start at 13.2. That gap keeps the two filled
    // shapes apart.
    p.drawEllipse(QPointF(cx, 7.5), 3.8, 3.8);
    QPainterPath body;
    body.moveTo(cx - 7.5, 20.5);
    body.cubicTo(cx - 7.5, 15.0, cx - 4.0, 13.2, cx, 13.2);
    body.cubicTo(cx + 4.0, 13.2, cx + 7.5, 15.0, cx + 7.5, 20.5);
    body.closeSubpath();
    p.drawPath(body);
    // Back to outline drawing: PersonAdd strokes its plus sign right after this call, and with no
    // pen the lines would not show.
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
}

// A sheet of paper with a folded corner, 14 wide and 18 high from its top-left corner.
void drawSheet(QPainter& p, qreal x, qreal y) {
    QPainterPath sheet;
    // Runs from the top edge leftwards, down, right and up to the cut corner; closing the path
    // draws the diagonal, and the polyline below adds the fold. Pen and brush are the caller's.
    sheet.moveTo(x + 8, y);
    sheet.lineTo(x + 1.5, y);
    sheet.quadTo(x, y, x, y + 1.5);
    sheet.lineTo(x, y + 16.5);
    sheet.quadTo(x, y + 18, x + 1.5, y + 18);
    sheet.lineTo(x + 12.5, y + 18);
    sheet.quadTo(x + 14, y + 18, x + 14, y + 16.5);
    sheet.lineTo(x + 14, y + 6);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({QPointF(x + 8, y), QPointF(x + 8, y + 6), QPointF(x + 14, y + 6)}));
}

// Every glyph is drawn in a 24 × 24 coordinate space; the caller's transform scales it.
void drawGlyph(QPainter& p, Glyph glyph, const QColor& c) {
    // The width is in glyph units and scales with the painter: 2 pixels in a box of 24, 4 in a box
    // of 48. The round cap is what turns each drawPoint below into a round dot as wide as the pen.
    QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // There is no default case, so a value without a case of its own draws nothing and its pixmap
    // stays transparent.
    switch (glyph) {
        case Glyph::Rocket: {
            QPainterPath body;
            body.moveTo(12, 2.5);
            body.cubicTo(16.5, 6, 17, 11, 15.5, 16);
            body.lineTo(8.5, 16);
            body.cubicTo(7, 11, 7.5, 6, 12, 2.5);
            body.closeSubpath();
            p.setBrush(c);
            p.drawPath(body);
            // The fins are open paths, and a brush would fill them as if they were closed.
            // Emptying it leaves them as outlines.
            p.setBrush(Qt::NoBrush);
            QPainterPath finL;
            finL.moveTo(8.6, 11);
            finL.lineTo(5, 15);
            finL.lineTo(5.5, 18.5);
            finL.lineTo(8.8, 16);
            p.drawPath(finL);
            QPainterPath finR;
            finR.moveTo(15.4, 11);
            finR.lineTo(19, 15);
            finR.lineTo(18.5, 18.5);
            finR.lineTo(15.2, 16);
            p.drawPath(finR);
            p.drawLine(QPointF(10.5, 18.5), QPointF(10.5, 21));
            p.drawLine(QPointF(13.5, 18.5), QPointF(13.5, 21));
            break;
        }
        case Glyph::Search:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            // The handle starts 4.5 right and 4.5 below the centre, about 6.4 away, so its round
            // end overlaps the stroke of the ring of radius 6.
            p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
            break;
        case Glyph::Close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case Glyph::ArrowRight:
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            p.drawLine(QPointF(13, 6), QPointF(19, 12));
            p.drawLine(QPointF(13, 18), QPointF(19, 12));
            break;
        case Glyph::Edit: {
            QPainterPath pencil;
            pencil.moveTo(4, 20);
            pencil.lineTo(5, 15.5);
            pencil.lineTo(15.5, 5);
            pencil.lineTo(19, 8.5);
            pencil.lineTo(8.5, 19);
            pencil.closeSubpath();
            p.drawPath(pencil);
            p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
            break;
        }
        case Glyph::Delete:
            p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
            p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
            p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
            p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
            // The bin's top edge lies on the lid line at y 6.5, so moving one means moving the
            // other, and the handle's feet with them.
            p.drawPath(roundedRect(6.5, 6.5, 11, 14, 2));
            p.drawLine(QPointF(10, 10), QPointF(10, 17));
            p.drawLine(QPointF(14, 10), QPointF(14, 17));
            break;
        case Glyph::MoreVert:
            p.setBrush(c);
            // Without a pen the dots keep their radius of 2.1; the outline would add another unit
            // all round.
            p.setPen(Qt::NoPen);
            for (qreal y : {5.0, 12.0, 19.0}) p.drawEllipse(QPointF(12, y), 2.1, 2.1);
            break;
        case Glyph::DragIndicator:
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            for (qreal x : {9.0, 15.0})
                for (qreal y : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(x, y), 1.9, 1.9);
            break;
        case Glyph::Add:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case Glyph::Folder: {
            QPainterPath f;
            f.moveTo(3, 7);
            f.lineTo(3, 18.5);
            f.quadTo(3, 20, 4.5, 20);
            f.lineTo(19.5, 20);
            f.quadTo(21, 20, 21, 18.5);
            f.lineTo(21, 9);
            f.quadTo(21, 7.5, 19.5, 7.5);
            f.lineTo(11.5, 7.5);
            f.lineTo(9.5, 4.5);
            f.lineTo(4.5, 4.5);
            f.quadTo(3, 4.5, 3, 6);
            // The outline comes back up to (3, 6) and began at (3, 7); closing it draws that last
            // piece of the left edge.
            f.closeSubpath();
            p.drawPath(f);
            break;
        }
        case Glyph::Image:
            p.drawPath(roundedRect(3.5, 4.5, 17, 15, 2.5));
            p.drawEllipse(QPointF(9, 9.5), 1.8, 1.8);
            p.drawPolyline(QPolygonF(
                {QPointF(4, 18), QPointF(10, 12.5), QPointF(14, 16), QPointF(16.5, 13.5), QPointF(20, 17)}));
            break;
        case Glyph::Keyboard:
            p.drawPath(roundedRect(2.5, 6, 19, 12, 2));
            // A thinner pen keeps the keys apart: the rows are 3 units from each other, so dots of
            // 1.6 leave 1.4 between them.
            p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
            for (qreal x : {6.0, 9.5, 13.0, 16.5}) {
                p.drawPoint(QPointF(x + 0.5, 9.5));
                p.drawPoint(QPointF(x + 0.5, 12.5));
            }
            p.drawLine(QPointF(8, 15.3), QPointF(16, 15.3));
            break;
        case Glyph::Error:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(12, 7), QPointF(12, 13));
            // The mark's stroke ends at 14 with its round cap and the dot begins at 15.5, which
            // leaves a visible gap of 1.5.
            p.drawPoint(QPointF(12, 16.5));
            break;
        case Glyph::List:
            for (qreal y : {6.0, 12.0, 18.0}) {
                p.drawPoint(QPointF(4.5, y));
                p.drawLine(QPointF(8.5, y), QPointF(20, y));
            }
            break;
        case Glyph::Label: {
            QPainterPath l;
            l.moveTo(3, 7.5);
            l.quadTo(3, 6, 4.5, 6);
            l.lineTo(15.5, 6);
            l.lineTo(21, 12);
            l.lineTo(15.5, 18);
            l.lineTo(4.5, 18);
            l.quadTo(3, 18, 3, 16.5);
            l.closeSubpath();
            p.drawPath(l);
            break;
        }
        case Glyph::Help: {
            p.drawEllipse(QPointF(12, 12), 9, 9);
            QPainterPath q;
            q.moveTo(9.3, 9.5);
            q.cubicTo(9.3, 6.3, 14.7, 6.3, 14.7, 9.5);
            q.cubicTo(14.7, 11.5, 12, 11.5, 12, 14);
            p.drawPath(q);
            p.drawPoint(QPointF(12, 17));
            break;
        }
        case Glyph::Settings: {
            p.drawEllipse(QPointF(12, 12), 3, 3);
            QPainterPath gear;
            const int teeth = 8;
            // Sixteen points, 22.5 degrees apart, alternate between radius 9 and 7 and so make
            // eight pointed teeth. The first is (21, 12), the second about (18.5, 14.7); as y
            // grows downwards, the outline runs clockwise on screen.
            for (int i = 0; i < teeth * 2; ++i) {
                const qreal a = i * M_PI / teeth;
                const qreal r = (i % 2 == 0) ? 9.0 : 7.0;
                const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
                if (i == 0)
                    gear.moveTo(pt);
                else
                    gear.lineTo(pt);
            }
            gear.closeSubpath();
            p.drawPath(gear);
            break;
        }
        case Glyph::Upload:
            p.drawLine(QPointF(12, 16), QPointF(12, 4));
            p.drawLine(QPointF(7, 9), QPointF(12, 4));
            p.drawLine(QPointF(17, 9), QPointF(12, 4));
            p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
            break;
        case Glyph::WavingHand: {
            QPainterPath h;
            h.moveTo(7, 21);
            h.cubicTo(4, 18, 3.5, 14, 5, 12);
            h.lineTo(7.5, 14);
            h.lineTo(7, 5.5);
            h.quadTo(8.5, 4, 10, 5.5);
            h.lineTo(10.5, 11);
            h.lineTo(11, 3.5);
            h.quadTo(12.5, 2, 14, 3.5);
            h.lineTo(13.8, 11);
            h.lineTo(15.5, 5);
            h.quadTo(17, 4, 18, 5.5);
            h.lineTo(16.5, 12);
            h.lineTo(19, 9);
            h.quadTo(20.5, 8.5, 20.5, 10);
            h.cubicTo(19, 15, 17, 19, 14, 21);
            h.closeSubpath();
            p.drawPath(h);
            break;
        }
        case Glyph::CheckCircle:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
            break;
        case Glyph::Dashboard:
            p.drawPath(roundedRect(3.5, 3.5, 7.5, 9.5, 1.5));
            p.drawPath(roundedRect(13, 3.5, 7.5, 5.5, 1.5));
            p.drawPath(roundedRect(3.5, 15, 7.5, 5.5, 1.5));
            p.drawPath(roundedRect(13, 11, 7.5, 9.5, 1.5));
            break;
        case Glyph::Apps:
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            for (qreal x : {5.5, 12.0, 18.5})
                for (qreal y : {5.5, 12.0, 18.5}) p.drawPath(roundedRect(x - 2.2, y - 2.2, 4.4, 4.4, 1));
            break;
        case Glyph::Person:
            drawPerson(p, 12, c, pen);
            break;
        case Glyph::PersonAdd:
            drawPerson(p, 9.5, c, pen);
            p.drawLine(QPointF(19.5, 7.5), QPointF(19.5, 13.5));
            p.drawLine(QPointF(16.5, 10.5), QPointF(22.5, 10.5));
            break;
        case Glyph::Lock:
            // QPainter counts arcs in sixteenths of a degree, anticlockwise from three o'clock, so
            // this is the upper half of the ellipse. It ends at y 8, where the two lines carry the
            // shackle on, half a unit into the body that starts at 10.
            p.drawArc(QRectF(7.5, 3.0, 9.0, 10.0), 0, 180 * 16);
            p.drawLine(QPointF(7.5, 8.0), QPointF(7.5, 10.5));
            p.drawLine(QPointF(16.5, 8.0), QPointF(16.5, 10.5));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(4.5, 10.0, 15.0, 11.0), 2.5, 2.5);
            // The keyhole is translucent black laid over the body, not a hole, so it shows as a
            // darker shade of the glyph's colour.
            p.setBrush(QColor(0, 0, 0, 110));
            p.drawEllipse(QPointF(12, 15.5), 1.6, 1.6);
            break;
        case Glyph::Eye:
        case Glyph::EyeOff: {
            QPainterPath eye;
            eye.moveTo(2.0, 12.0);
            // A quadratic curve goes only halfway towards its control point: from y 12 with the
            // control at 2.5, the upper lid peaks at 7.25, and the lower one mirrors it at 16.75.
            // That leaves room for the iris, which spans 9 to 15.
            eye.quadTo(12.0, 2.5, 22.0, 12.0);
            eye.quadTo(12.0, 21.5, 2.0, 12.0);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12, 12), 3.0, 3.0);
            if (glyph == Glyph::EyeOff) p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
            break;
        }
        // Here the arrow's tip at x 14 stops inside the bracket on the right; in SignOut the
        // bracket is on the left and the arrow leaves it, with its tip at 20.
        case Glyph::SignIn:
            p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(19, 4), QPointF(19, 20), QPointF(13, 20)}));
            p.drawLine(QPointF(4, 12), QPointF(14, 12));
            p.drawPolyline(QPolygonF({QPointF(10.5, 8.5), QPointF(14, 12), QPointF(10.5, 15.5)}));
            break;
        case Glyph::SignOut:
            p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(5, 4), QPointF(5, 20), QPointF(11, 20)}));
            p.drawLine(QPointF(10, 12), QPointF(20, 12));
            p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
            break;
        case Glyph::Discord: {
            // The brand's face, simplified: a rounded head with two feet and two eyes cut out.
            QPainterPath face;
            // A point inside an eye is enclosed twice, by the head and by the eye, so this rule
            // leaves it unpainted and the background shows through.
            face.setFillRule(Qt::OddEvenFill);
            face.moveTo(6.0, 6.2);
            face.cubicTo(8.0, 5.2, 9.8, 4.8, 10.2, 5.0);
            face.lineTo(10.8, 6.1);
            face.cubicTo(11.6, 6.0, 12.4, 6.0, 13.2, 6.1);
            face.lineTo(13.8, 5.0);
            face.cubicTo(14.2, 4.8, 16.0, 5.2, 18.0, 6.2);
            face.cubicTo(20.4, 9.6, 21.4, 13.4, 21.1, 17.2);
            face.cubicTo(19.4, 18.5, 17.7, 19.2, 16.2, 19.5);
            face.lineTo(15.2, 17.8);
            face.cubicTo(13.1, 18.4, 10.9, 18.4, 8.8, 17.8);
            face.lineTo(7.8, 19.5);
            face.cubicTo(6.3, 19.2, 4.6, 18.5, 2.9, 17.2);
            face.cubicTo(2.6, 13.4, 3.6, 9.6, 6.0, 6.2);
            face.closeSubpath();
            face.addEllipse(QPointF(9.0, 13.0), 1.7, 1.9);
            face.addEllipse(QPointF(15.0, 13.0), 1.7, 1.9);
            // A stroke would also eat a unit into each eye from its edge, leaving little of a hole
            // only 1.7 units in half-width.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(face);
            break;
        }
        case Glyph::Account: {
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            QPainterPath clip;
            clip.addEllipse(QPointF(12, 12), 9.5, 9.5);
            // The shoulders' ellipse reaches down to y 27, past the ring and the 24-unit space,
            // and the clip trims it to the circle. The ring is drawn before, as the clip would cut
            // off the outer half of its stroke. The clip stays set until paintGlyph restores the
            // painter.
            p.setClipPath(clip);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(12, 9.5), 3.4, 3.4);
            p.drawEllipse(QRectF(5.0, 15.0, 14.0, 12.0));
            break;
        }
        case Glyph::Bolt:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPolygon(QPolygonF({QPointF(13.5, 2), QPointF(4.5, 13.5), QPointF(11, 13.5), QPointF(10, 22),
                                     QPointF(19.5, 9.5), QPointF(13, 9.5)}));
            break;
        case Glyph::File:
            // 14 by 18 from (5, 3) puts the sheet's middle on (12, 12).
            drawSheet(p, 5, 3);
            break;
        case Glyph::Files:
            // A sheet in front of the corner of another.
            p.drawPolyline(QPolygonF({QPointF(4.5, 17.5), QPointF(4.5, 2.5), QPointF(12.5, 2.5)}));
            // The front sheet is an outline and hides nothing, which is why the sheet behind is
            // drawn only as its left and top edges. This one ends at y 23, and half the pen width
            // takes it to 24, so it cannot move lower without being cut off.
            drawSheet(p, 8, 5);
            break;
        case Glyph::Checklist:
            for (qreal y : {6.5, 15.5}) {
                p.drawPolyline(QPolygonF({QPointF(3.5, y), QPointF(5.5, y + 2), QPointF(9, y - 1.5)}));
                p.drawLine(QPointF(12.5, y + 0.5), QPointF(20.5, y + 0.5));
            }
            break;
        case Glyph::Computer:
            p.drawPath(roundedRect(3, 4, 18, 12, 1.8));
            p.drawLine(QPointF(12, 16), QPointF(12, 20));
            p.drawLine(QPointF(8, 20), QPointF(16, 20));
            break;
        case Glyph::Refresh: {
            QPainterPath arc;
            // QPainterPath takes whole degrees, unlike drawArc. The move puts the path on the
            // arc's start, at 60 degrees or about (15.8, 5.5); without it arcTo would first draw a
            // line from the origin. The sweep of 300 ends at three o'clock and leaves the gap at
            // the upper right, where the arrowhead sits.
            arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
            arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
            p.drawPath(arc);
            p.drawPolyline(QPolygonF({QPointF(16.5, 3), QPointF(16.2, 6.9), QPointF(20.2, 7.4)}));
            break;
        }
        case Glyph::Book: {
            // An open book: two pages meeting at the spine.
            QPainterPath left;
            left.moveTo(12, 6.5);
            left.cubicTo(9.5, 4.8, 6, 4.5, 3, 5);
            left.lineTo(3, 18.5);
            left.cubicTo(6, 18, 9.5, 18.3, 12, 20);
            QPainterPath right;
            right.moveTo(12, 6.5);
            right.cubicTo(14.5, 4.8, 18, 4.5, 21, 5);
            right.lineTo(21, 18.5);
            right.cubicTo(18, 18, 14.5, 18.3, 12, 20);
            p.drawPath(left);
            p.drawPath(right);
            // Both pages are left open at the spine and share its two ends, so this one line
            // closes them both.
            p.drawLine(QPointF(12, 6.5), QPointF(12, 20));
            break;
        }
        case Glyph::Feedback: {
            // A speech bubble with an exclamation mark.
            QPainterPath bubble;
            bubble.moveTo(6, 3.5);
            bubble.lineTo(18, 3.5);
            bubble.quadTo(20.5, 3.5, 20.5, 6);
            bubble.lineTo(20.5, 14);
            bubble.quadTo(20.5, 16.5, 18, 16.5);
            bubble.lineTo(9, 16.5);
            bubble.lineTo(4.5, 20.5);
            bubble.lineTo(4.5, 16.2);
            bubble.quadTo(3.5, 15.5, 3.5, 14);
            bubble.lineTo(3.5, 6);
            // The outline ends exactly where it began, so it needs no closing call: the round caps
            // overlap and hide the seam.
            bubble.quadTo(3.5, 3.5, 6, 3.5);
            p.drawPath(bubble);
            p.drawLine(QPointF(12, 6.8), QPointF(12, 11));
            p.drawPoint(QPointF(12, 13.6));
            break;
        }
        case Glyph::ArrowBack:
            p.drawLine(QPointF(19, 12), QPointF(5, 12));
            p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
            break;
        case Glyph::ChevronRight:
            p.drawPolyline(QPolygonF({QPointF(9.5, 5.5), QPointF(16, 12), QPointF(9.5, 18.5)}));
            break;
        case Glyph::Badge:
            p.drawPath(roundedRect(3, 6.5, 18, 13.5, 2));
            p.drawPath(roundedRect(9.5, 3.5, 5, 4.5, 1));
            p.drawEllipse(QPointF(8.5, 12.5), 1.8, 1.8);
            p.drawLine(QPointF(5.8, 17), QPointF(11.2, 17));
            p.drawLine(QPointF(14, 12), QPointF(18, 12));
            p.drawLine(QPointF(14, 15.5), QPointF(17, 15.5));
            break;
        case Glyph::Palette: {
            // A painter's palette: a disc with a thumb hole and four blobs of paint.
            QPainterPath disc;
            disc.moveTo(12, 3);
            disc.cubicTo(17.5, 3, 21, 6.8, 21, 11);
            disc.cubicTo(21, 14.5, 18, 15.5, 16, 15.2);
            disc.cubicTo(14, 15, 13, 16.5, 14, 18);
            disc.cubicTo(15, 19.8, 13.8, 21, 12, 21);
            disc.cubicTo(7, 21, 3, 17, 3, 12);
            disc.cubicTo(3, 7, 7, 3, 12, 3);
            disc.closeSubpath();
            p.drawPath(disc);
            // The outline pen goes first, or each blob would grow from radius 1.5 to 2.5 and crowd
            // its neighbours and the rim.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            for (const QPointF& dot :
                 {QPointF(7.5, 12), QPointF(9, 7.8), QPointF(13.5, 6.8), QPointF(17, 9.5)})
                p.drawEllipse(dot, 1.5, 1.5);
            break;
        }
        // The same shape as Computer except for the corner radius, 1.5 against 1.8. The two are
        // drawn separately, so a change to one does not reach the other.
        case Glyph::Desktop:
            p.drawPath(roundedRect(3, 4, 18, 12, 1.5));
            p.drawLine(QPointF(12, 16), QPointF(12, 20));
            p.drawLine(QPointF(8, 20), QPointF(16, 20));
            break;
        case Glyph::Review: {
            QPainterPath bubble;
            bubble.moveTo(5, 3.5);
            bubble.lineTo(19, 3.5);
            bubble.quadTo(21, 3.5, 21, 5.5);
            bubble.lineTo(21, 15);
            bubble.quadTo(21, 17, 19, 17);
            bubble.lineTo(8, 17);
            bubble.lineTo(3, 21);
            bubble.lineTo(3, 5.5);
            bubble.quadTo(3, 3.5, 5, 3.5);
            bubble.closeSubpath();
            p.drawPath(bubble);
            p.drawLine(QPointF(7.5, 8.5), QPointF(16.5, 8.5));
            p.drawLine(QPointF(7.5, 12.2), QPointF(13, 12.2));
            break;
        }
        case Glyph::Bell: {
            QPainterPath bell;
            bell.moveTo(6, 16.5);
            bell.lineTo(6, 11);
            bell.cubicTo(6, 7.2, 8.6, 4.5, 12, 4.5);
            bell.cubicTo(15.4, 4.5, 18, 7.2, 18, 11);
            bell.lineTo(18, 16.5);
            p.drawPath(bell);
            // The bell's path is open at the bottom; this rim closes it and sticks out 2 units on
            // either side.
            p.drawLine(QPointF(4, 16.5), QPointF(20, 16.5));
            p.drawLine(QPointF(12, 2.5), QPointF(12, 4.5));
            QPainterPath clapper;
            clapper.moveTo(10, 19);
            clapper.quadTo(12, 21.8, 14, 19);
            p.drawPath(clapper);
            break;
        }
        case Glyph::Update: {
            // A clock under an arrow turning clockwise: "look for what is new".
            p.drawArc(QRectF(4, 4, 16, 16), 45 * 16, 300 * 16);
            // The arc above starts at 45 degrees with radius 8, and this is that start: about
            // (17.7, 6.3). The sine is subtracted because y grows downwards. Radius, centre and
            // angle must match the arc's, or the arrowhead comes loose from it.
            const QPointF tip(12 + 8 * std::cos(M_PI / 4), 12 - 8 * std::sin(M_PI / 4));
            p.drawPolyline(QPolygonF({tip + QPointF(-4, 0), tip, tip + QPointF(0, -4)}));
            p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
            break;
        }
        case Glyph::Brush: {
            p.drawLine(QPointF(19.5, 4.5), QPointF(12.5, 11.5));
            QPainterPath tip;
            tip.moveTo(11.5, 12.5);
            tip.cubicTo(8.5, 11.5, 6.5, 13.5, 6.5, 16);
            tip.cubicTo(6.5, 18, 5.5, 19.2, 4, 19.8);
            tip.cubicTo(8.5, 21, 12.8, 19.5, 12.5, 15);
            tip.closeSubpath();
            // The handle was a plain stroke; only the bristles are filled, and the pen still
            // rounds their edge.
            p.setBrush(c);
            p.drawPath(tip);
            break;
        }
        case Glyph::Check:
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
            break;
        case Glyph::DoneAll:
            p.drawPolyline(QPolygonF({QPointF(2, 12.5), QPointF(6.5, 17), QPointF(15.5, 7.5)}));
            // The second tick starts partway down its short arm, at (10.5, 16). A full arm would
            // begin further left and cross the long arm of the first tick.
            p.drawPolyline(QPolygonF({QPointF(10.5, 16), QPointF(11.5, 17), QPointF(21, 7.5)}));
            break;
        case Glyph::Play:
            // Filled and stroked together, so the pen's round joins soften the triangle's corners.
            p.setBrush(c);
            p.drawPolygon(QPolygonF({QPointF(8, 5.5), QPointF(18.5, 12), QPointF(8, 18.5)}));
            p.setBrush(Qt::NoBrush);
            break;
        case Glyph::Timer:
            // A stopwatch: the dial, its crown and one hand.
            p.drawEllipse(QPointF(12, 13.5), 7, 7);
            p.drawLine(QPointF(9.5, 3), QPointF(14.5, 3));
            // The stem meets the dial at its top: centre 13.5 less radius 7 is 6.5.
            p.drawLine(QPointF(12, 3), QPointF(12, 6.5));
            p.drawLine(QPointF(12, 13.5), QPointF(14.8, 10.7));
            break;
    }
}

}  // namespace

// The caller's painter comes back as it was, whatever the glyph changed. The shape is stretched to
// the box, so a box that is not square distorts it.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Move first, then scale: for a box of 48 at (10, 10) the glyph's centre (12, 12) lands on
    // (34, 34). The other way round the offset would be doubled too.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    drawGlyph(painter, glyph, color);
    painter.restore();
}

// Returns the cached pixmap for these exact arguments or draws and stores it. `size` is in logical
// pixels: 24 at a ratio of 2 makes a pixmap of 48 by 48.
QPixmap glyphPixmap(Glyph glyph, int size, const QColor& color, qreal devicePixelRatio) {
    // Every input that affects the picture is in the key, the colour with its alpha. A new
    // parameter has to be added here too, or calls that differ only in it would share one picture.
    const QString key = QStringLiteral("vglyph:%1:%2:%3:%4")
                            .arg(int(glyph))
                            .arg(size)
                            .arg(color.rgba())
                            .arg(devicePixelRatio);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    pm = QPixmap(QSize(size, size) * devicePixelRatio);
    // Set before the painter is opened, so that painting is in logical units and the box below
    // stays `size` wide at any ratio.
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined; this clears it and gives it an alpha channel.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintGlyph(p, glyph, QRectF(0, 0, size, size), color);
    // Painting has to be finished before the pixmap is shared with the cache and the caller.
    p.end();
    // The cache may refuse or later drop the entry; the caller still gets its picture, and the
    // next call draws it again.
    QPixmapCache::insert(key, pm);
    return pm;
}

// Gives the icon one pixmap for normal and one for double-density screens, 24 and 48 pixels wide
// for a size of 24, so that QIcon has a sharp one to choose on either.
QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
    QIcon icon;
    icon.addPixmap(glyphPixmap(glyph, size, color, 1.0));
    icon.addPixmap(glyphPixmap(glyph, size, color, 2.0));
    return icon;
}

}  // namespace vantrel
