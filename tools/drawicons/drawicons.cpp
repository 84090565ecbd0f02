// Draws the twelve icons of Kelvara and writes them as PNG files.
//
//   kelvara-drawicons [DIRECTORY]
//
// DIRECTORY defaults to images/ of the source tree. The program paints on
// QImage only and needs no display.

#include <QColor>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#ifndef KELVARA_SOURCE_DIR
// Without a definition from the build, the default output directory becomes images/ under the
// current working directory.
#define KELVARA_SOURCE_DIR "."
#endif

namespace {

// One material: light and dark ends of its body gradient, a middle tone and
// the outline. Light falls from the top left on every icon.
struct Shade
{
    QColor light;
    QColor mid;
    QColor dark;
    // Used as the outline pen colour by solid and ball; kGold and kAmber share the same outline
    // colour.
    QColor line;
};

// Each initialiser lists light, mid, dark and line, in the order of Shade's members.
const Shade kBlue{QColor(0x9c, 0xd0, 0xff), QColor(0x3f, 0x8f, 0xe6), QColor(0x1d, 0x5a, 0xb4),
                  QColor(0x12, 0x3a, 0x78)};
const Shade kGold{QColor(0xff, 0xf1, 0xa8), QColor(0xfa, 0xcc, 0x4a), QColor(0xe0, 0x98, 0x1c),
                  QColor(0x8c, 0x5a, 0x0a)};
const Shade kAmber{QColor(0xf6, 0xcf, 0x62), QColor(0xe4, 0xa6, 0x2e), QColor(0xc4, 0x82, 0x18),
                   QColor(0x8c, 0x5a, 0x0a)};
const Shade kSteel{QColor(0xfa, 0xfb, 0xfd), QColor(0xc4, 0xcb, 0xd4), QColor(0x86, 0x90, 0x9c),
                   QColor(0x47, 0x50, 0x5b)};
const Shade kPaper{QColor(0xff, 0xff, 0xff), QColor(0xf6, 0xf8, 0xfa), QColor(0xd8, 0xde, 0xe6),
                   QColor(0x6e, 0x7a, 0x88)};
const Shade kRed{QColor(0xff, 0xb0, 0xa0), QColor(0xec, 0x4a, 0x36), QColor(0xb0, 0x22, 0x16),
                 QColor(0x6e, 0x14, 0x0c)};
const Shade kGreen{QColor(0xd4, 0xff, 0xb8), QColor(0x4c, 0xd4, 0x3c), QColor(0x1e, 0x8a, 0x22),
                   QColor(0x12, 0x55, 0x14)};
const Shade kCharcoal{QColor(0x70, 0x7a, 0x86), QColor(0x44, 0x4c, 0x56), QColor(0x26, 0x2b, 0x31),
                      QColor(0x14, 0x17, 0x1b)};

// Runs diagonally across the whole rectangle, from the top-left corner to the bottom-right one.
// The middle tone sits at 0.45 rather than halfway, so the dark end takes up more of the shape
// than the light end.
QBrush bodyBrush(const QRectF &r, const Shade &s)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, s.light);
    g.setColorAt(0.45, s.mid);
    g.setColorAt(1.0, s.dark);
    return QBrush(g);
}

// The focal point is moved up and left by 0.45 r and 0.5 r. The gradient circle has radius 1.25 r,
// so it encloses the drawn circle and the pure dark stop is never reached inside it. For example,
// r = 3.6 gives a focal offset of (-1.62, -1.8) and a gradient radius of 4.5.
QBrush ballBrush(const QPointF &c, qreal r, const Shade &s)
{
    QRadialGradient g(c, r * 1.25, c + QPointF(-r * 0.45, -r * 0.5));
    g.setColorAt(0.0, s.light);
    g.setColorAt(0.45, s.mid);
    g.setColorAt(1.0, s.dark);
    return QBrush(g);
}

// Round caps and joins keep short strokes and polygon corners from ending in square stubs at these
// small sizes.
QPen linePen(const QColor &c, qreal w = 1.0)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A thin light edge just inside the top and left borders of a shape.
void innerLight(QPainter &p, const QPainterPath &path, int alpha = 150, qreal d = 1.0)
{
    // Clipping to the shape keeps only the part of the shifted outline that lies inside it. Moving
    // the outline by d down and right pulls the top and left edges inside, while the bottom and
    // right edges fall outside the clip. save and restore undo the clip, pen and brush.
    p.save();
    p.setClipPath(path);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, alpha), 1.0));
    p.drawPath(path.translated(d, d));
    p.restore();
}

// Fills a shape with its material, lights its inner edge and outlines it.
void solid(QPainter &p, const QPainterPath &path, const Shade &s, qreal outline = 1.0,
           int light = 150)
{
    // The order matters: fill first, then the inner light, then the outline on top, so the outline
    // covers the clipped edge of the light. Because the gradient spans the path's bounding
    // rectangle, each shape gets its full light-to-dark range.
    p.setPen(Qt::NoPen);
    p.setBrush(bodyBrush(path.boundingRect(), s));
    p.drawPath(path);
    if (light > 0)
        innerLight(p, path, light);
    // The brush is cleared so that the second drawPath only strokes and does not paint over the
    // highlight.
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(s.line, outline));
    p.drawPath(path);
}

// The outline and the gradient body come from a single drawEllipse; the specular spot is painted
// over them afterwards.
void ball(QPainter &p, const QPointF &c, qreal r, const Shade &s, qreal outline = 0.9)
{
    p.setPen(linePen(s.line, outline));
    p.setBrush(ballBrush(c, r, s));
    p.drawEllipse(c, r, r);
    // Specular spot.
    QRadialGradient spot(c + QPointF(-r * 0.38, -r * 0.42), r * 0.5);
    // The spot fades from nearly opaque white to fully transparent, so it has no hard edge.
    spot.setColorAt(0.0, QColor(255, 255, 255, 230));
    spot.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(spot);
    p.drawEllipse(c + QPointF(-r * 0.38, -r * 0.42), r * 0.5, r * 0.5);
}

// The first point starts the path, each later point adds a straight edge, and closeSubpath joins
// the last point back to the first.
QPainterPath polygon(std::initializer_list<QPointF> pts)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    return path;
}

// Takes two corners, not a width and height. For example, rect(9.5, 4.5, 22.5, 13.5) is 13 by 9. A
// positive radius rounds all four corners equally.
QPainterPath rect(qreal x0, qreal y0, qreal x1, qreal y1, qreal radius = 0)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), radius, radius);
    else
        path.addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    return path;
}

QPainterPath circle(const QPointF &c, qreal r)
{
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

// ---------------------------------------------------------------------------
// The icons. Each draws in pixel coordinates of its own image.

void drawMain(QPainter &p)
{
    // Centre of the beacon ball. The wave arcs are centred on it too.
    const QPointF top(24, 12);

    // Waves to both sides of the beacon, fading outwards.
    const qreal radii[] = {7.5, 12.5, 17.5};
    // One alpha per radius, so the outer waves are fainter.
    const int alphas[] = {255, 215, 165};
    for (int i = 0; i < 3; ++i) {
        const qreal r = radii[i];
        const QRectF box(top.x() - r, top.y() - r, 2 * r, 2 * r);
        QColor dark = kBlue.line;
        dark.setAlpha(alphas[i]);
        QColor bright = kBlue.mid;
        bright.setAlpha(alphas[i]);
        // Qt arc angles are in sixteenths of a degree and run counterclockwise from three o'clock.
        // A 70° span starting at -35° is centred on the right, and one starting at 145° is centred
        // on the left.
        const int span = 70 * 16;
        for (int start : {-35 * 16, 145 * 16}) {
            // Each arc is stroked twice: wide and dark, then narrow and bright on top, which gives
            // an outlined stroke.
            p.setPen(linePen(dark, 3.2));
            p.drawArc(box, start, span);
            p.setPen(linePen(bright, 1.8));
            p.drawArc(box, start, span);
        }
    }

    // Lattice tower.
    const qreal y0 = 15, y1 = 44;
    // The legs spread linearly from x = 24 at y0 to 24 ∓ 9.5 at y1. For example, at y = 28 the
    // fraction is 13/29 ≈ 0.448, so left gives ≈ 19.74.
    auto left = [&](qreal y) { return 24 - (y - y0) / (y1 - y0) * 9.5; };
    auto right = [&](qreal y) { return 24 + (y - y0) / (y1 - y0) * 9.5; };
    // Heights of the cross bars. Between each pair of heights the lattice forms one braced bay.
    const qreal levels[] = {y0, 21, 28, 35.5, y1};

    p.setPen(linePen(kSteel.dark, 1.2));
    // Two diagonals between consecutive levels form an X in each of the four bays.
    for (int i = 0; i + 1 < 5; ++i) {
        const qreal a = levels[i], b = levels[i + 1];
        p.drawLine(QPointF(left(a), a), QPointF(right(b), b));
        p.drawLine(QPointF(right(a), a), QPointF(left(b), b));
    }
    p.setPen(linePen(kSteel.line, 1.2));
    // Horizontal bars start from index 1, since at y0 the two legs meet and the width is zero.
    for (int i = 1; i < 5; ++i)
        p.drawLine(QPointF(left(levels[i]), levels[i]), QPointF(right(levels[i]), levels[i]));

    // Legs: dark body with a light stripe on the lit side.
    p.setPen(linePen(kSteel.line, 2.6));
    // The legs start one pixel above y0, so they close over the apex of the lattice.
    p.drawLine(QPointF(24, y0 - 1), QPointF(left(y1), y1));
    p.drawLine(QPointF(24, y0 - 1), QPointF(right(y1), y1));
    p.setPen(linePen(kSteel.mid, 1.0));
    // The light stripes are offset a little inwards and end short of the foundation.
    p.drawLine(QPointF(23.7, y0 + 1), QPointF(left(y1) - 0.3, y1 - 0.5));
    p.drawLine(QPointF(24.3, y0 + 1), QPointF(right(y1) + 0.3, y1 - 0.5));

    // Foundation.
    solid(p, rect(11.5, 43.5, 36.5, 46.5, 1), kCharcoal, 1.0, 90);

    // Antenna rod and beacon.
    p.setPen(linePen(kSteel.line, 2.0));
    // The rod reaches up to the beacon centre; the ball is drawn afterwards and hides the rod's
    // end.
    p.drawLine(QPointF(24, y0), QPointF(24, top.y()));
    ball(p, top, 3.6, kRed);
}

void drawFileNew(QPainter &p)
{
    // A page whose top-right corner is cut along a diagonal, ready for the folded corner.
    const QPainterPath page = polygon({{8.5, 3.5}, {19.5, 3.5}, {26.5, 10.5}, {26.5, 29.5}, {8.5, 29.5}});
    solid(p, page, kPaper);

    // Folded corner.
    const QPainterPath fold = polygon({{19.5, 3.5}, {19.5, 10.5}, {26.5, 10.5}});
    // The fold triangle fills the cut corner, with its gradient running from the inner corner
    // towards the diagonal.
    p.setPen(linePen(kPaper.line));
    QLinearGradient fg(QPointF(19.5, 10.5), QPointF(23, 7));
    fg.setColorAt(0.0, QColor(0xc4, 0xcc, 0xd6));
    fg.setColorAt(1.0, QColor(0xf4, 0xf6, 0xf9));
    p.setBrush(fg);
    p.drawPath(fold);

    // Spark: a glow, a four-pointed star and a smaller diagonal one.
    const QPointF c(9.5, 9.5);
    // Centred at (9.5, 9.5), near the page's top-left corner, the glow (radius 8.5) and the big
    // star (x down to 1.7) reach past the page edge at x = 8.5.
    QRadialGradient glow(c, 8.5);
    glow.setColorAt(0.0, QColor(255, 250, 200, 230));
    glow.setColorAt(0.5, QColor(255, 236, 140, 120));
    glow.setColorAt(1.0, QColor(255, 236, 140, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, 8.5, 8.5);

    // Eight vertices alternate between outer and inner radius every 45°, which gives four points.
    // turn rotates the star: with 0 the points lie on the axes (i = 0 gives c + (outer, 0)), with
    // 45 they lie on the diagonals.
    auto star = [&](qreal outer, qreal inner, qreal turn) {
        QPainterPath s;
        for (int i = 0; i < 8; ++i) {
            const qreal a = (turn + i * 45.0) * M_PI / 180.0;
            const qreal r = (i % 2) ? inner : outer;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            if (i == 0)
                s.moveTo(pt);
            else
                s.lineTo(pt);
        }
        s.closeSubpath();
        return s;
    };
    // The small diagonal star is drawn first, so the big star overlaps it.
    const QPainterPath small = star(4.6, 1.3, 45);
    p.setPen(linePen(kGold.line, 0.8));
    p.setBrush(ballBrush(c, 4.6, kGold));
    p.drawPath(small);
    const QPainterPath big = star(7.8, 1.9, 0);
    p.setBrush(ballBrush(c, 7.8, kGold));
    p.drawPath(big);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 240));
    p.drawEllipse(c, 1.4, 1.4);
}

void drawFileOpen(QPainter &p)
{
    // Back of the folder with its tab.
    const QPainterPath back = polygon({{2.5, 26.5}, {2.5, 6.5}, {4.5, 4.5}, {11.5, 4.5}, {13.5, 7.5},
                                       {25.5, 7.5}, {25.5, 26.5}});
    // Drawn in the order back, sheet, front flap, so the flap hides the lower part of the sheet.
    solid(p, back, kAmber);

    // A sheet inside.
    const QPainterPath sheet = polygon({{6.5, 10.5}, {22.5, 10.5}, {22.5, 22.5}, {6.5, 22.5}});
    // A light of 0 makes solid skip the inner highlight for the sheet.
    solid(p, sheet, kPaper, 1.0, 0);
    p.setPen(linePen(QColor(0xb4, 0xbe, 0xca)));
    p.drawLine(QPointF(9, 13.5), QPointF(20, 13.5));
    p.drawLine(QPointF(9, 15.5), QPointF(17, 15.5));

    // Front flap, opened towards the viewer.
    const QPainterPath front = polygon({{7.5, 14.5}, {30.5, 14.5}, {25.5, 26.5}, {2.5, 26.5}});
    // Painted by hand instead of with solid, so the gradient runs between its own points in kGold,
    // with its middle stop at 0.4. The flap is then lit at 190 and outlined, as solid would do.
    p.setPen(Qt::NoPen);
    QLinearGradient fg(QPointF(8, 14.5), QPointF(22, 27));
    fg.setColorAt(0.0, kGold.light);
    fg.setColorAt(0.4, kGold.mid);
    fg.setColorAt(1.0, kGold.dark);
    p.setBrush(fg);
    p.drawPath(front);
    innerLight(p, front, 190);
    p.setPen(linePen(kGold.line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(front);
}

void drawFileSave(QPainter &p)
{
    // Disk body with its top-right corner cut at 45°.
    const QPainterPath body = polygon({{4.5, 4.5}, {24.5, 4.5}, {27.5, 7.5}, {27.5, 27.5}, {4.5, 27.5}});
    solid(p, body, kBlue);

    // Metal shutter with its window.
    solid(p, rect(9.5, 4.5, 22.5, 13.5), kSteel, 1.0, 200);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue.line);
    // The window is filled in the body's outline colour.
    p.drawRect(QRectF(17, 6, 3, 6));

    // Label.
    solid(p, rect(7.5, 17.5, 24.5, 27.5), kPaper, 1.0, 0);
    p.setPen(linePen(QColor(0x9a, 0xb4, 0xd6)));
    p.drawLine(QPointF(10, 20.5), QPointF(22, 20.5));
    p.drawLine(QPointF(10, 23.5), QPointF(22, 23.5));
    // Write-protect hole.
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue.line);
    // A one-by-two pixel hole near the bottom-left corner.
    p.drawRect(QRectF(5.5, 24.5, 1, 2));
}

void drawConfigure(QPainter &p)
{
    // Built lying along the x axis, then turned so the jaw points up right.
    QPainterPath head = circle(QPointF(9, 0), 7.2);
    QPainterPath handle = rect(-14, -2.9, 8, 2.9, 2.0);
    QPainterPath end = circle(QPointF(-13, 0), 4.0);
    QPainterPath jaw = rect(9, -3.0, 18, 3.0);
    // The jaw is a slot plus a round end. simplified() merges these two subpaths into one outline
    // before they are subtracted from the head.
    jaw.addEllipse(QPointF(9, 0), 3.0, 3.0);
    QPainterPath hole = circle(QPointF(-13, 0), 1.7);

    // Head, handle and end ring are united first, then the jaw and the ring's hole are cut out.
    QPainterPath shape = head.united(handle).united(end).subtracted(jaw.simplified()).subtracted(hole);

    // In QTransform the later call acts first on points: the shape is rotated by -45° (with y
    // pointing down, +x turns to up-right) and then its origin is moved to (15.5, 16.5).
    QTransform t;
    t.translate(15.5, 16.5);
    t.rotate(-45);
    const QPainterPath spanner = t.map(shape.simplified());
    solid(p, spanner, kSteel, 1.0, 220);

    // Groove along the handle.
    const QPointF a = t.map(QPointF(-7.5, 0)), b = t.map(QPointF(3.5, 0));
    p.setPen(linePen(kSteel.dark, 1.6));
    p.drawLine(a, b);
    p.setPen(linePen(QColor(255, 255, 255, 200), 0.8));
    p.drawLine(a + QPointF(0.7, 0.7), b + QPointF(0.7, 0.7));
}

void drawArrow(QPainter &p, bool down)
{
    QPainterPath arrow;
    if (down)
        arrow = polygon({{11.5, 3.5}, {20.5, 3.5}, {20.5, 15.5}, {27.5, 15.5}, {16, 28.5}, {4.5, 15.5},
                         {11.5, 15.5}});
    else
        arrow = polygon({{16, 3.5}, {27.5, 16.5}, {20.5, 16.5}, {20.5, 28.5}, {11.5, 28.5}, {11.5, 16.5},
                         {4.5, 16.5}});
    p.setPen(Qt::NoPen);
    // A fixed rectangle is used instead of the path's bounds, so both arrows get the same gradient
    // whatever their direction.
    p.setBrush(bodyBrush(QRectF(4, 3, 24, 26), kBlue));
    p.drawPath(arrow);

    // Glossy upper-left half.
    p.save();
    // Clipped to the arrow, the triangle over the image's top-left half paints gloss only on the
    // arrow. The gloss is fully transparent from (18, 18) onwards.
    p.setClipPath(arrow);
    QLinearGradient gloss(QPointF(4, 4), QPointF(18, 18));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 120));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawPath(polygon({{0, 0}, {32, 0}, {0, 32}}));
    p.restore();

    innerLight(p, arrow, 170);
    p.setPen(linePen(kBlue.line, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
}

void drawProgData(QPainter &p)
{
    drawArrow(p, true);
}

void drawReadData(QPainter &p)
{
    drawArrow(p, false);
}

void drawTestCmd(QPainter &p)
{
    // Stand.
    solid(p, rect(13.5, 23.5, 18.5, 27.5), kSteel, 1.0, 0);
    solid(p, rect(8.5, 26.5, 23.5, 29.5, 1.2), kSteel, 1.0, 160);

    // Housing and screen.
    solid(p, rect(2.5, 3.5, 29.5, 24.5, 2.0), kSteel, 1.0, 220);
    p.setPen(linePen(QColor(0x10, 0x16, 0x1c)));
    p.setBrush(QColor(0x1a, 0x22, 0x2c));
    p.drawRect(QRectF(5.5, 6.5, 21, 15));

    // Text: three finished lines and a prompt with its cursor.
    const QColor dim(0x38, 0xb8, 0x50);
    const QColor bright(0x6c, 0xf5, 0x7e);
    p.setPen(Qt::NoPen);
    // One text run: x, y and width in whole pixels, one pixel high.
    struct Run { int x, y, w; };
    const Run runs[] = {{7, 8, 4},  {12, 8, 3},  {16, 8, 6},  {7, 11, 3}, {11, 11, 8},
                        {7, 14, 5}, {13, 14, 4}, {18, 14, 3}};
    p.setBrush(dim);
    // Integer rectangles with no pen fill whole pixels exactly, so the text stays crisp even with
    // antialiasing on.
    for (const Run &r : runs)
        p.drawRect(QRect(r.x, r.y, r.w, 1));
    p.setBrush(bright);
    // ">" as pixels.
    p.drawRect(QRect(7, 17, 1, 1));
    p.drawRect(QRect(8, 18, 1, 1));
    p.drawRect(QRect(7, 19, 1, 1));
    p.drawRect(QRect(10, 17, 3, 3));

    // Faint reflection on the glass.
    p.save();
    // The clip keeps the reflection inside the screen glass.
    p.setClipRect(QRectF(6, 7, 20, 14));
    QLinearGradient glass(QPointF(6, 7), QPointF(16, 17));
    glass.setColorAt(0.0, QColor(255, 255, 255, 46));
    glass.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(glass);
    p.drawPath(polygon({{6, 7}, {22, 7}, {6, 17}}));
    p.restore();

    // Power light.
    p.setBrush(QColor(0x4c, 0xd4, 0x3c));
    p.drawRect(QRectF(25, 22, 2, 1));
}

void drawReadMem(QPainter &p)
{
    // Pins on both long sides.
    for (int i = 0; i < 5; ++i) {
        // Five pins 4.5 apart. The last one spans y 24.5 to 26.5.
        const qreal y = 6.5 + i * 4.5;
        // The pins are drawn before the package, which overlaps their inner ends (8.5–9 and
        // 23–23.5).
        solid(p, rect(3.5, y, 9, y + 2), kSteel, 1.0, 0);
        solid(p, rect(23, y, 28.5, y + 2), kSteel, 1.0, 0);
    }

    // Package.
    const QPainterPath body = rect(8.5, 3.5, 23.5, 28.5, 1.2);
    solid(p, body, kCharcoal, 1.0, 110);

    // Notch and pin-one mark.
    p.save();
    // Clipped to the body, so only the lower half of the notch circle on the top edge shows.
    p.setClipPath(body);
    p.setPen(linePen(QColor(0x58, 0x62, 0x6e), 0.8));
    p.setBrush(QColor(0x1a, 0x1e, 0x23));
    p.drawEllipse(QPointF(16, 3.5), 2.6, 2.6);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9c, 0xa6, 0xb2));
    p.drawEllipse(QPointF(12, 8.5), 1.2, 1.2);

    // Printed marking.
    p.setBrush(QColor(0xb8, 0xc2, 0xce, 200));
    p.drawRect(QRectF(12, 15, 8, 1));
    p.drawRect(QRectF(12, 18, 6, 1));
    p.drawRect(QRectF(12, 21, 7, 1));
}

// The hole is centred at (1.4, 0). drawKey shifts it by -1.4, so after scaling and rotation the
// hole lands on the given point.
QPainterPath keyShape()
{
    // Bow around the origin (where the ring passes), shaft along +x, bit below.
    QPainterPath bow = circle(QPointF(2.6, 0), 3.9);
    QPainterPath shaft = rect(5.5, -1.25, 17.5, 1.25, 0.6);
    QPainterPath bit = polygon({{11.2, 0}, {17.5, 0}, {17.5, 4.0}, {16.0, 4.0}, {16.0, 2.8},
                                {14.6, 2.8}, {14.6, 4.2}, {13.0, 4.2}, {13.0, 2.6}, {11.2, 2.6}});
    QPainterPath hole = circle(QPointF(1.4, 0), 1.5);
    // Parts are united, the hole is cut, and simplified() leaves one outline for solid to fill and
    // stroke.
    return bow.united(shaft).united(bit).subtracted(hole).simplified();
}

void drawKey(QPainter &p, const QPointF &at, qreal angle, const Shade &s, qreal scale)
{
    QTransform t;
    // The operations apply to points in reverse order: shift by -1.4, scale, rotate, then move to
    // at.
    t.translate(at.x(), at.y());
    t.rotate(angle);
    t.scale(scale, scale);
    t.translate(-1.4, 0);
    solid(p, t.map(keyShape()), s, 1.0, 190);
}

void drawChPass(QPainter &p)
{
    const QPointF c(10, 9);
    const qreal r = 6.0;
    // With y pointing down, larger angles go clockwise on screen. For example, onRing(58) ≈
    // (13.18, 14.09).
    auto onRing = [&](qreal deg) {
        const qreal a = deg * M_PI / 180.0;
        return QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    };

    // Each key's angle is close to its place on the ring, so the shafts point roughly away from
    // the centre. The keys are drawn before the ring, so the ring passes over their holes.
    drawKey(p, onRing(112), 96, kSteel, 0.98);
    drawKey(p, onRing(58), 50, kGold, 1.0);
    drawKey(p, onRing(12), 14, kSteel, 0.86);

    // Split ring over the keys.
    p.setBrush(Qt::NoBrush);
    // The ring is stroked wide and dark, then narrower in the middle tone. The white arc from 95°
    // to 185° lies on the upper-left, the lit side.
    p.setPen(linePen(kSteel.line, 3.0));
    p.drawEllipse(c, r, r);
    p.setPen(linePen(kSteel.mid, 1.6));
    p.drawEllipse(c, r, r);
    p.setPen(linePen(QColor(255, 255, 255, 230), 0.9));
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 95 * 16, 90 * 16);
}

// A smooth closed outline through points given relative to a circle.
QPainterPath blob(const QPointF &c, qreal r, std::initializer_list<QPointF> unit)
{
    QVector<QPointF> pts;
    for (const QPointF &u : unit)
        pts.append(c + u * r);
    const int n = pts.size();
    QPainterPath path(pts[0]);
    for (int i = 0; i < n; ++i) {
        const QPointF &p0 = pts[(i + n - 1) % n], &p1 = pts[i];
        const QPointF &p2 = pts[(i + 1) % n], &p3 = pts[(i + 2) % n];
        path.cubicTo(p1 + (p2 - p0) / 6, p2 - (p3 - p1) / 6, p2);
    }
    path.closeSubpath();
    return path;
}

void drawMTest(QPainter &p)
{
    // Handset.
    solid(p, rect(9.5, 1.5, 12.5, 6.5, 1.0), kCharcoal, 1.0, 0);
    // The 48×49 image leaves room for the globe overlapping the lower right.
    const QPainterPath body = rect(6.5, 4.5, 27.5, 45.5, 4.0);
    solid(p, body, kCharcoal, 1.0, 120);

    // Earpiece.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x15, 0x19));
    p.drawRoundedRect(QRectF(13, 6.5, 8, 1.5), 0.7, 0.7);

    // Display.
    QLinearGradient lcd(QPointF(10, 10), QPointF(24, 22));
    lcd.setColorAt(0.0, QColor(0xd8, 0xf2, 0xf6));
    lcd.setColorAt(1.0, QColor(0x80, 0xbe, 0xcc));
    p.setPen(linePen(QColor(0x10, 0x13, 0x16)));
    p.setBrush(lcd);
    p.drawRect(QRectF(9.5, 10.5, 15, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x4c, 0x58));
    // Signal bars.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(11 + i * 2, 19 - i * 1.5, 1.2, 1.5 + i * 1.5));

    // Keypad.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            // A 3×4 grid of keys, 5 apart across and 4.5 apart down.
            const QRectF k(10 + col * 5, 25.5 + row * 4.5, 4, 3);
            QLinearGradient kg(k.topLeft(), k.bottomRight());
            kg.setColorAt(0.0, QColor(0xf2, 0xf4, 0xf7));
            kg.setColorAt(1.0, QColor(0xa2, 0xab, 0xb6));
            p.setBrush(kg);
            p.drawRoundedRect(k, 1.0, 1.0);
        }
    }

    // Globe in front of the lower right corner; a gap separates it from the
    // handset.
    const QPointF g(34.5, 34.5);
    const qreal gr = 12.0;
    p.save();
    // Clear mode makes everything under the ellipse (radius 13.6) transparent whatever the brush,
    // so a 1.6-pixel gap separates the globe (radius 12) from the handset. This gap is later seen
    // by the shadow too.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(g, gr + 1.6, gr + 1.6);
    p.restore();

    const QPainterPath globe = circle(g, gr);
    // Same offset-focus arrangement as ballBrush, with a slightly larger spread of 1.3.
    QRadialGradient sea(g, gr * 1.3, g + QPointF(-gr * 0.45, -gr * 0.5));
    sea.setColorAt(0.0, QColor(0xb8, 0xe4, 0xff));
    sea.setColorAt(0.45, QColor(0x3c, 0x90, 0xe8));
    sea.setColorAt(1.0, QColor(0x14, 0x4a, 0x9c));
    p.setPen(Qt::NoPen);
    p.setBrush(sea);
    p.drawPath(globe);

    p.save();
    // Land, grid and shine are clipped to the globe. The outline is drawn after restore, so it is
    // not clipped.
    p.setClipPath(globe);
    // Land.
    QRadialGradient land(g, gr * 1.3, g + QPointF(-gr * 0.45, -gr * 0.5));
    land.setColorAt(0.0, QColor(0xc8, 0xf0, 0x9a));
    land.setColorAt(0.5, QColor(0x5c, 0xbc, 0x3c));
    land.setColorAt(1.0, QColor(0x26, 0x7a, 0x22));
    p.setBrush(land);
    p.setPen(linePen(QColor(0x1e, 0x5c, 0x1c, 160), 0.7));
    const QPainterPath west = blob(g, gr, {{-0.75, -0.55}, {-0.40, -0.78}, {-0.05, -0.62}, {-0.12, -0.36},
                                           {-0.36, -0.20}, {-0.28, 0.02}, {-0.06, 0.16}, {0.02, 0.42},
                                           {-0.14, 0.78}, {-0.32, 0.62}, {-0.40, 0.30}, {-0.56, 0.06},
                                           {-0.82, -0.20}});
    const QPainterPath east = blob(g, gr, {{0.42, -0.88}, {0.80, -0.62}, {1.08, -0.30}, {1.08, 0.30},
                                           {0.86, 0.22}, {0.74, 0.48}, {0.56, 0.34}, {0.44, 0.02},
                                           {0.56, -0.30}, {0.32, -0.50}});
    p.drawPath(west);
    p.drawPath(east);

    // Meridians and parallels.
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(QColor(255, 255, 255, 120), 0.8));
    // A narrow ellipse draws the two side meridians; the lines add the central meridian, the
    // equator and two parallels.
    p.drawEllipse(g, gr * 0.45, gr);
    p.drawLine(g + QPointF(0, -gr), g + QPointF(0, gr));
    p.drawLine(g + QPointF(-gr, 0), g + QPointF(gr, 0));
    p.drawLine(g + QPointF(-gr, -gr * 0.5), g + QPointF(gr, -gr * 0.5));
    p.drawLine(g + QPointF(-gr, gr * 0.5), g + QPointF(gr, gr * 0.5));

    // Shine.
    QRadialGradient shine(g + QPointF(-gr * 0.4, -gr * 0.45), gr * 0.6);
    shine.setColorAt(0.0, QColor(255, 255, 255, 150));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(g + QPointF(-gr * 0.4, -gr * 0.45), gr * 0.6, gr * 0.6);
    p.restore();

    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(kBlue.line, 1.0));
    p.drawPath(globe);
}

void drawSFlags(QPainter &p)
{
    const bool on[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        // Slots sit 7.5 apart, at x = 4.5, 12, 19.5 and 27.
        const qreal x = 4.5 + i * 7.5;
        // Slot.
        QLinearGradient sg(QPointF(x - 2, 0), QPointF(x + 2, 0));
        sg.setColorAt(0.0, QColor(0x2a, 0x30, 0x37));
        sg.setColorAt(1.0, QColor(0x6a, 0x74, 0x80));
        // The slot is drawn twice: first a wide dark stroke with no fill as its rim, then filled
        // with a thin outline.
        p.setPen(linePen(kSteel.dark, 2.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(x - 1.8, 5.5, 3.6, 21), 1.8, 1.8);
        p.setPen(linePen(kCharcoal.line, 0.9));
        p.setBrush(sg);
        p.drawRoundedRect(QRectF(x - 1.8, 5.5, 3.6, 21), 1.8, 1.8);
        // Ball: up and green when on, down and red when off.
        if (on[i])
            ball(p, QPointF(x, 8.8), 3.1, kGreen);
        else
            ball(p, QPointF(x, 23.2), 3.1, kRed);
    }
}

// ---------------------------------------------------------------------------

// A soft shadow cast down and to the right by everything painted on src.
QImage shadowOf(const QImage &src, int dx, int dy, qreal opacity)
{
    const int w = src.width(), h = src.height();
    // Only the alpha channel of the source is used; colours play no part in the shadow.
    std::vector<float> a(size_t(w) * h, 0.0f), tmp(size_t(w) * h, 0.0f);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = qAlpha(line[x]) / 255.0f;
    }
    // 1-2-1 blur in both directions.
    auto at = [&](const std::vector<float> &v, int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0.0f;
        return v[size_t(y) * w + x];
    };
    // A separable blur, horizontal then vertical. A lone opaque pixel ends at 0.25 in its centre,
    // 0.125 beside it and 0.0625 on its diagonals.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            tmp[size_t(y) * w + x] = (at(a, x - 1, y) + 2 * at(a, x, y) + at(a, x + 1, y)) / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = (at(tmp, x, y - 1) + 2 * at(tmp, x, y) + at(tmp, x, y + 1)) / 4;

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Pixel (x, y) takes the blurred alpha from (x - dx, y - dy), which moves the shadow
            // down and right. A fully opaque interior at opacity 0.35 gives lround(89.25) = 89.
            const float v = at(a, x - dx, y - dy) * float(opacity);
            // Black with any alpha is a valid premultiplied value, since its colour components
            // stay 0.
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(v * 255)), 0, 255));
        }
    }
    return out;
}

// Converts to an 8-bit palette whose first entry is fully transparent.
// Colours are merged more coarsely until at most 256 entries are needed.
QImage toPalette(const QImage &image)
{
    // Straight (not premultiplied) colours, so the palette entries are true colours.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // Tries bucket steps 1, 2, 4, 8, 16 and 32 in turn, and keeps the first result that fits in
    // 256 entries.
    for (int shift = 0; shift <= 5; ++shift) {
        const int step = 1 << shift;
        // Maps a value to the middle of its bucket, capped at 255. With step 32, 200 gives 208 and
        // 250 gives 240.
        auto reduce = [&](int v) { return std::min(255, (v / step) * step + step / 2); };
        // Entry 0 is reserved for every pixel with alpha 0, whatever its colour bits.
        QVector<QRgb> table{qRgba(0, 0, 0, 0)};
        QHash<QRgb, int> index;
        QImage out(src.size(), QImage::Format_Indexed8);
        bool fits = true;
        for (int y = 0; y < src.height() && fits; ++y) {
            const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            uchar *line = out.scanLine(y);
            for (int x = 0; x < src.width(); ++x) {
                QRgb c = in[x];
                if (qAlpha(c) == 0) {
                    line[x] = 0;
                    continue;
                }
                if (shift > 0)
                    c = qRgba(reduce(qRed(c)), reduce(qGreen(c)), reduce(qBlue(c)),
                              qAlpha(c) == 255 ? 255 : reduce(qAlpha(c)));
                auto it = index.constFind(c);
                if (it == index.constEnd()) {
                    // Entry 0 counts towards the limit. The 256th distinct colour fails this step;
                    // fits also ends the row loop.
                    if (table.size() == 256) {
                        fits = false;
                        break;
                    }
                    it = index.insert(c, table.size());
                    table.append(c);
                }
                line[x] = uchar(it.value());
            }
        }
        if (fits) {
            out.setColorTable(table);
            return out;
        }
    }
    // If even step 32 needs too many colours, Qt's own conversion of the original image is used.
    return image.convertToFormat(QImage::Format_Indexed8);
}

struct Icon
{
    const char *name;
    int width;
    int height;
    void (*draw)(QPainter &);
    // Chooses an 8-bit palette PNG over 32-bit ARGB; only testcmd.png sets it.
    bool palette;
};

// File name, pixel size, drawing function and palette flag of each icon, written in this order.
const Icon kIcons[] = {
    {"main.png", 48, 48, drawMain, false},
    {"filenew.png", 32, 32, drawFileNew, false},
    {"fileopen.png", 32, 32, drawFileOpen, false},
    {"filesave.png", 32, 32, drawFileSave, false},
    {"configure.png", 32, 32, drawConfigure, false},
    {"progdata.png", 32, 32, drawProgData, false},
    {"readdata.png", 32, 32, drawReadData, false},
    {"testcmd.png", 32, 32, drawTestCmd, true},
    {"readmem.png", 32, 32, drawReadMem, false},
    {"chpass.png", 32, 32, drawChPass, false},
    {"mtest.png", 48, 49, drawMTest, false},
    {"sflags.png", 32, 32, drawSFlags, false},
};

QImage render(const Icon &icon)
{
    QImage art(icon.width, icon.height, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    {
        // The painter is scoped so it ends before art is read.
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        icon.draw(p);
    }

    // The shadow is made from the finished art's alpha, then the art is drawn over it. The result
    // is converted to straight ARGB32 for saving.
    QImage result = shadowOf(art, 1, 1, 0.35);
    {
        QPainter p(&result);
        p.drawImage(0, 0, art);
    }
    return result.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char **argv)
{
    // Any argument starting with '-' prints the usage and exits with 2.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [DIRECTORY]\n", argv[0]);
        return 2;
    }
    const QString dirName = argc == 2 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(KELVARA_SOURCE_DIR "/images");
    QDir dir(dirName);
    // mkpath also creates missing parent directories.
    if (!dir.exists() && !QDir().mkpath(dirName)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dirName));
        return 1;
    }

    int failed = 0;
    for (const Icon &icon : kIcons) {
        QImage image = render(icon);
        if (icon.palette)
            image = toPalette(image);
        const QString path = dir.filePath(QString::fromLatin1(icon.name));
        // A failed write is counted and the remaining icons are still written; any failure makes
        // the exit status 1.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
