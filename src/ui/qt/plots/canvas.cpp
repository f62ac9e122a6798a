/*
 * Lays out and draws what the charts have in common: stacked panels with strips, grids and ticks,
 * axis titles, a legend, point markers and curves with hover tips. Canvas converts millimetres and
 * points to scene units and owns the QGraphicsScene until take() hands it over. drawFrames
 * measures everything with the canvas's own font first, then draws, and returns the plot
 * rectangles and scales by which data can be placed: Scale::at turns a value into a fraction of
 * the axis. Unless the options fix a height, drawFrames also sets the scene's height, so positions
 * that depend on it are known only after that call.
 */
#include "canvas.h"

#include <QtCore/QStringList>
#include <QtGui/QBrush>
#include <QtGui/QPainterPathStroker>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSceneHoverEvent>
#include <QtWidgets/QGraphicsSimpleTextItem>

#include <algorithm>
#include <cmath>
#include <limits>

namespace learnsched::plots::detail {

namespace {

// Twelve colours chosen greedily (from the Okabe–Ito set and Tol's
// schemes, dark enough for thin lines on white) for the largest smallest
// CIELAB distance of any pair in normal vision and in simulated
// protanopia, deuteranopia and tritanopia (Machado et al., full
// severity): no pair is closer than 13.7.
const QColor kPalette[12] = {QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00), QColor(0x00, 0x9E, 0x73),
                             QColor(0xCC, 0x79, 0xA7), QColor(0x56, 0xB4, 0xE9), QColor(0xD5, 0x5E, 0x00),
                             QColor(0x00, 0x00, 0x00), QColor(0x33, 0x22, 0x88), QColor(0x88, 0x22, 0x55),
                             QColor(0xBB, 0xBB, 0xBB), QColor(0x1A, 0x85, 0xFF), QColor(0x11, 0x77, 0x33)};
const Qt::PenStyle kDashes[5] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};

const QColor kFrame(0x40, 0x40, 0x40), kGrid(0xE3, 0xE3, 0xE3), kStrip(0xEB, 0xEB, 0xEB);

}  // namespace

// Colours change fastest: the first 12 indices differ in colour alone and keep Look's defaults for
// the rest. Index 30 gives colour 6 and tier 2, hence the dotted line and marker 2.
Look lookOf(std::size_t index)
{
    Look l;
    l.colour = kPalette[index % 12];
    const std::size_t tier = index / 12;
    if (tier == 0) return l;
    // Tiers 1..: a dash pattern (5) and a marker (7) whose pairs repeat
    // only after 35 tiers, then the same with hollow markers: no two of
    // the first 840 configurations look alike.
    l.dash = kDashes[tier % 5];
    l.marker = 1 + static_cast<int>((tier - 1) % 7);
    l.hollow = ((tier - 1) / 35) % 2 == 1;
    return l;
}

// The shown configurations alone decide between short and long labels, but labels are made for
// all, so out.labels is indexed like data.configurations. With the same names throughout, a label
// is "c3 1000/200" and the key lists the names in that order; otherwise each value carries its
// name, as in "c3 a=1000 b=200".
Names namesOf(const lab::PlotData& data, const std::vector<std::size_t>& shown)
{
    Names out;
    out.labels.resize(data.configurations.size());
    // One key when every shown configuration that has varying parameters
    // has the same names.
    QStringList key;
    bool common = true, any = false;
    for (std::size_t c : shown) {
        const auto& v = data.configurations[c].varying;
        if (v.empty()) continue;
        QStringList names;
        for (const auto& p : v) names << QString::fromStdString(p.first);
        if (!any) key = names;
        // The lists are compared in order, because the joined values can be read only by their
        // position in the key.
        common = common && names == key;
        any = true;
    }
    for (std::size_t c = 0; c < data.configurations.size(); ++c) {
        const auto& pc = data.configurations[c];
        QString s = QString::fromStdString(pc.id);
        QStringList values;
        for (const auto& p : pc.varying)
            values << (common ? QString::fromStdString(p.second)
                              : QString::fromStdString(p.first) + QLatin1Char('=') + QString::fromStdString(p.second));
        if (!values.isEmpty()) s += QLatin1Char(' ') + values.join(common ? QStringLiteral("/") : QStringLiteral(" "));
        out.labels[c] = s;
    }
    if (any && common) out.key = key.join(QLatin1Char('/'));
    return out;
}

// Gives 0 at lo and 1 at hi, and values outside that range for v beyond them. On a log scale from
// 1 to 1000, v = 10 gives 1/3. The ends must differ, and a log scale needs v and both ends above
// zero.
double Scale::at(double v) const
{
    if (log) return (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
    return (v - lo) / (hi - lo);
}

QString Scale::text(double v) const { return QString::fromStdString(lab::tickText(v, ticks.step)); }

Canvas::Canvas(const PlotOptions& options, double heightMm)
    : options_(options), scene_(new QGraphicsScene), owned_(scene_),
      width_(std::round(options.widthMm * kUnitsPerMm)), height_(std::round(heightMm * kUnitsPerMm))
{
    scene_->setSceneRect(0, 0, width_, height_);
    scene_->setBackgroundBrush(Qt::white);
}

// scene_ still points to the scene afterwards, so the canvas can be drawn on only as long as the
// new owner keeps it.
std::unique_ptr<QGraphicsScene> Canvas::take() { return std::move(owned_); }

QFont Canvas::font(double scale) const
{
    QFont f;
    // Metrics of Arial (Debian's fonts-liberation); the name is what SVG
    // viewers look for.
    f.setFamily(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    // Pixel sizes in scene units: the same size on every device the scene
    // is drawn on, scaled with the drawing.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(options_.fontPt * scale * kUnitsPerPt))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double Canvas::textWidth(const QString& s, double scale) const { return metrics(scale).horizontalAdvance(s); }

// Puts the text so that the point of its box named by align falls on `at`; without a horizontal or
// vertical flag that is the left or top edge. The returned item belongs to the scene.
QGraphicsSimpleTextItem* Canvas::text(const QString& s, QPointF at, Qt::Alignment align, double scale, bool rotated,
                                      const QColor& colour)
{
    auto* item = scene_->addSimpleText(s, font(scale));
    item->setBrush(colour);
    const QRectF box = item->boundingRect();
    double dx = 0, dy = 0;  // the anchor inside the text's own frame
    if (align & Qt::AlignRight) dx = box.width();
    else if (align & Qt::AlignHCenter) dx = box.width() / 2;
    if (align & Qt::AlignBottom) dy = box.height();
    else if (align & Qt::AlignVCenter) dy = box.height() / 2;
    if (rotated) {
        // Reading upwards: the frame's x runs up the scene, its y right.
        item->setRotation(-90);
        // After the turn, a point (dx, dy) of the text lies at (x + dy, y - dx) from the item's
        // position (x, y). Solving that for the anchor gives this position.
        item->setPos(at.x() - dy, at.y() + dx);
    } else {
        item->setPos(at.x() - dx, at.y() - dy);
    }
    return item;
}

QPen Canvas::pen(const QColor& c, double widthPt, Qt::PenStyle style) const
{
    // Flat caps end a line exactly at its endpoints, so ticks don't reach into the frame and
    // dashes aren't lengthened by the pen's width.
    QPen p(c, pt(widthPt), style, Qt::FlatCap, Qt::MiterJoin);
    if (style != Qt::SolidLine) p.setCapStyle(Qt::FlatCap);
    return p;
}

// sizePt is the full width of the marker, and look.marker 0 draws nothing. Shapes 1 to 5 are
// closed and filled, with white when hollow, which covers the line beneath; 6 and 7 are bare
// crossing strokes, with a thicker pen because they have no fill.
void Canvas::marker(QPointF at, const Look& look, double sizePt, const QString& tip)
{
    if (look.marker == 0) return;
    const double r = pt(sizePt) / 2;
    QPainterPath p;
    switch (look.marker) {
    case 1: p.addEllipse(at, r, r); break;
    // A side of 1.7 r gives an area of 2.89 r², near the circle's 3.14 r², so the two look about
    // equally large.
    case 2: p.addRect(QRectF(at.x() - r * 0.85, at.y() - r * 0.85, r * 1.7, r * 1.7)); break;
    case 3: p.moveTo(at.x(), at.y() - r); p.lineTo(at.x() + r, at.y() + r * 0.8); p.lineTo(at.x() - r, at.y() + r * 0.8); p.closeSubpath(); break;
    case 4: p.moveTo(at.x(), at.y() - r); p.lineTo(at.x() + r, at.y()); p.lineTo(at.x(), at.y() + r); p.lineTo(at.x() - r, at.y()); p.closeSubpath(); break;
    case 5: p.moveTo(at.x(), at.y() + r); p.lineTo(at.x() + r, at.y() - r * 0.8); p.lineTo(at.x() - r, at.y() - r * 0.8); p.closeSubpath(); break;
    case 6: p.moveTo(at.x() - r, at.y() - r); p.lineTo(at.x() + r, at.y() + r); p.moveTo(at.x() - r, at.y() + r); p.lineTo(at.x() + r, at.y() - r); break;
    default: p.moveTo(at.x() - r, at.y()); p.lineTo(at.x() + r, at.y()); p.moveTo(at.x(), at.y() - r); p.lineTo(at.x(), at.y() + r); break;
    }
    const bool lines = look.marker >= 6;
    auto* item = scene_->addPath(p, pen(look.colour, lines ? 0.9 : 0.6),
                                 lines || look.hollow ? QBrush(Qt::white) : QBrush(look.colour));
    if (lines) item->setBrush(Qt::NoBrush);
    if (!tip.isEmpty()) item->setToolTip(tip);
}

// Tip i belongs to point i. The points are in scene coordinates but are compared with the item's
// own in hoverMoveEvent, so the item must stay at the origin, unscaled and unrotated.
SeriesItem::SeriesItem(const QPainterPath& path, std::vector<QPointF> scenePoints, std::vector<QString> tips)
    : QGraphicsPathItem(path), points_(std::move(scenePoints)), tips_(std::move(tips))
{
    setAcceptHoverEvents(true);
}

// Widens the area that reacts to the mouse to four pen widths, at least 40 units, as a thin line
// would be hard to hit. Stroking the path also keeps the area enclosed by a curve from reacting.
QPainterPath SeriesItem::shape() const
{
    QPainterPathStroker s;
    s.setWidth(std::max(pen().widthF() * 4, 40.0));
    return s.createStroke(path());
}

// Shows the tip of the point nearest to the mouse. Squared distances order the points just as well
// as true ones, and of equally near points the first wins. The bound check before the tip is set
// covers a series with fewer tips than points, or none.
void SeriesItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    std::size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const QPointF d = points_[i] - event->pos();
        if (const double dist = d.x() * d.x() + d.y() * d.y(); dist < bestD) {
            bestD = dist;
            best = i;
        }
    }
    if (best < tips_.size()) setToolTip(tips_[best]);
    QGraphicsPathItem::hoverMoveEvent(event);
}

// One panel is half as high as the drawing is wide; several get 0.3 of the width each, but at
// least 24 mm. At 160 mm that is 80 mm for one and 48 mm for each of several; the minimum takes
// over below 80 mm.
double openPanelHeight(const Canvas& canvas, std::size_t panels)
{
    const double w = canvas.options().widthMm;
    return (panels <= 1 ? 0.5 * w : std::max(0.3 * w, 24.0)) * kUnitsPerMm;
}

// The scene rectangle must change together with height_, since it is set explicitly and doesn't
// follow the items.
void Canvas::setHeight(double units)
{
    height_ = std::round(units);
    scene_->setSceneRect(0, 0, width_, height_);
}

// The pointers lead into data, which must outlive them. The result is never empty, which
// drawFrames relies on for its panels: without groups by n, the pooled group stands in even when
// ByN was asked for.
std::vector<const lab::PlotGroup*> panelGroups(const lab::PlotData& data, const PlotOptions& options)
{
    const bool byN = options.facet == Facet::ByN || (options.facet == Facet::Auto && data.byN.size() > 1);
    std::vector<const lab::PlotGroup*> out;
    if (!byN || data.byN.empty()) {
        out.push_back(&data.pooled);
        return out;
    }
    for (const auto& g : data.byN) out.push_back(&g);
    return out;
}

// n == 0 marks the pooled group. Alone it needs no strip, while a single group with its own n
// still gets one, as its n would otherwise appear nowhere.
QString stripText(const lab::PlotGroup& g, std::size_t panels)
{
    if (panels < 2 && g.n == 0) return {};
    return g.n == 0 ? QStringLiteral("wszystkie n") : QStringLiteral("n = %1").arg(g.n);
}

namespace {

Scale numericScale(double lo, double hi, bool log, int maxTicks)
{
    Scale s;
    // A range that reaches zero or below has no logarithm and gets a linear axis, even if a log
    // one was asked for.
    s.log = log && lo > 0 && hi > 0;
    s.ticks = s.log ? lab::logTicks(lo, hi, maxTicks) : lab::niceTicks(lo, hi, maxTicks);
    if (s.ticks.values.size() < 2) {
        s.lo = 0;
        s.hi = 1;
        s.ticks = lab::niceTicks(0, 1, maxTicks);
        return s;
    }
    // The axis is stretched or cut to the outermost ticks, so the frame begins and ends on a
    // labelled value.
    s.lo = s.ticks.values.front();
    s.hi = s.ticks.values.back();
    return s;
}

// Greedy word wrap at blanks into lines of at most `width`; a word longer
// than that keeps a line of its own.
QStringList wrap(const Canvas& c, const QString& s, double width, double scale = 1)
{
    QStringList lines;
    QString line;
    for (const QString& word : s.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString tryLine = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && c.textWidth(tryLine, scale) > width) {
            lines << line;
            line = word;
        } else {
            line = tryLine;
        }
    }
    // An empty text still gives one empty line, so a legend entry without a label keeps the height
    // of its row.
    if (!line.isEmpty() || lines.isEmpty()) lines << line;
    return lines;
}

// How category names stand under the axis: on one line, split over two, or turned to read upwards.
// drawFrames takes the first that fits a category's slot.
enum class CategoryMode { Horizontal, Wrapped, Rotated };

// A name on two lines: at its first blank ("c3" / "1000/200"), else after
// the colon of a solver's configuration ("tabu:" / "c2").
std::pair<QString, QString> splitName(const QString& s)
{
    // The blank is dropped but the colon stays with the first part. The blank is tried first, so
    // "tabu:c2 5/3" becomes "tabu:c2" and "5/3".
    if (const auto at = s.indexOf(QLatin1Char(' ')); at >= 0) return {s.left(at), s.mid(at + 1)};
    if (const auto at = s.indexOf(QLatin1Char(':')); at >= 0) return {s.left(at + 1), s.mid(at + 1)};
    return {s, QString()};
}

}  // namespace

// Works in two stages: sizes are settled from the text widths first, and only then is anything
// added to the scene. There must be at least one panel. An empty x.categories means a numeric x
// axis; then slot stays 0 in the result, while with categories it is out.x that stays at its
// defaults.
FrameLayout drawFrames(Canvas& c, const std::vector<Panel>& panels, const XAxisSpec& x, const QString& yTitle,
                       bool yLog, const std::vector<LegendEntry>& legend, const QString& legendTitle)
{
    FrameLayout out;
    const double W = c.width();
    const double margin = c.pt(2), gap = c.pt(2.5), tick = c.pt(2.5);
    const double line = c.lineHeight(), small = c.lineHeight(0.8);
    const std::size_t k = panels.size();
    const bool numericX = x.categories.empty();

    // The legend, in as many columns as the width holds.
    const double sample = c.pt(14), afterSample = c.pt(3), colGap = c.pt(8);
    const double legendWidth = W - 2 * margin;
    double widest = 0;
    for (const auto& e : legend) widest = std::max(widest, c.textWidth(e.label));
    // A column is never wider than the whole legend; a longer label wraps within this room.
    const double labelRoom = std::min(widest, legendWidth - sample - afterSample);
    const double colWidth = sample + afterSample + labelRoom + colGap;
    // The last column needs no gap after it, hence the added colGap: with a width of 492, a gap of
    // 8 and columns of 100, 500 / 100 gives 5 columns. The empty legend is handled apart because
    // std::clamp must not get an upper bound below the lower one.
    const std::size_t cols = legend.empty() ? 1 : std::clamp<std::size_t>(
        static_cast<std::size_t>((legendWidth + colGap) / colWidth), 1, legend.size());
    std::vector<QStringList> legendLines;
    for (const auto& e : legend) legendLines.push_back(wrap(c, e.label, labelRoom));
    std::vector<double> rowHeights;
    for (std::size_t i = 0; i < legend.size(); ++i) {
        if (i % cols == 0) rowHeights.push_back(0);
        // A row is as high as its entry with the most lines, so wrapped labels don't run into the
        // next row.
        rowHeights.back() = std::max(rowHeights.back(), line * legendLines[i].size());
    }
    double legendHeight = 0;
    for (double h : rowHeights) legendHeight += h;
    if (!legend.empty()) legendHeight += c.pt(4);
    const bool titled = !legend.empty() && !legendTitle.isEmpty();
    if (titled) legendHeight += line;

    const double stripHeight = line + c.pt(2);
    double strips = 0;
    for (const auto& p : panels) strips += p.strip.isEmpty() ? 0 : stripHeight;
    const double counts = x.countsRow ? small + c.pt(1.5) : 0;
    const double between = c.pt(5);
    const double xTitle = x.title.isEmpty() ? 0 : line + gap;

    auto yScale = [&](const Panel& p, double length) {
        // Allows about one tick per two text lines, plus one, within 2 to 8: a panel 10 lines high
        // gets at most 6.
        const int maxTicks = std::clamp(static_cast<int>(length / (line * 2.0)) + 1, 2, 8);
        return numericScale(p.yLo, p.yHi, yLog, maxTicks);
    };
    // Shared: the union of the panels' ranges.
    std::vector<Panel> shown = panels;
    if (c.options().y == YAxes::Shared) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const auto& p : shown) {
            lo = std::min(lo, p.yLo);
            hi = std::max(hi, p.yHi);
        }
        for (auto& p : shown) {
            p.yLo = lo;
            p.yHi = hi;
        }
    }

    // With a fixed height this is only a first guess, 60 % of an equal share, which leaves room
    // for titles and legend; the passes below replace it.
    double panelHeight = c.options().heightMm > 0 ? (c.height() - 2 * margin) / static_cast<double>(k) * 0.6
                                                  : openPanelHeight(c, k);
    double left = 0, right = 0, bottom = 0, xLabels = 0;
    std::vector<Scale> ys(k);
    Scale xs;
    CategoryMode mode = CategoryMode::Horizontal;
    std::size_t every = 1;
    double slot = 0;
    // The sizes depend on each other in a circle: the panel height sets the y ticks, their label
    // widths set the left edge, the width left over decides how the x labels stand, and the room
    // those take changes the panel height. A fixed three passes settle this without a test for
    // convergence, which might never be met if the layout flips between two states.
    for (int pass = 0; pass < 3; ++pass) {
        double yLabelWidth = 0;
        for (std::size_t i = 0; i < k; ++i) {
            ys[i] = yScale(shown[i], panelHeight);
            for (double v : ys[i].ticks.values) yLabelWidth = std::max(yLabelWidth, c.textWidth(ys[i].text(v)));
        }
        // From the left: the turned y title, the widest tick label and the tick mark, with gaps
        // between. The drawing below counts on the same order.
        left = margin + line + gap + yLabelWidth + gap + tick;
        right = W - margin;
        const double plotWidth = [&] {
            if (!numericX) return right - c.pt(2) - left;
            // Room for half of the last tick label beyond the frame.
            return right - c.textWidth(QStringLiteral("00000")) / 2 - left;
        }();
        if (numericX) {
            right = left + plotWidth;
            int maxTicks = 11;
            // Tries ever fewer ticks until the widest label plus 4 pt fits between two of them. If
            // none fits, maxTicks ends at 2, a value the loop body hasn't tried, so the scale has
            // to be made again after the loop.
            for (; maxTicks > 2; --maxTicks) {
                xs = numericScale(x.lo, x.hi, x.log, maxTicks);
                double w = 0;
                for (double v : xs.ticks.values) w = std::max(w, c.textWidth(xs.text(v)));
                const auto n = xs.ticks.values.size();
                if (n < 2 || plotWidth / static_cast<double>(n - 1) >= w + c.pt(4)) break;
            }
            xs = numericScale(x.lo, x.hi, x.log, maxTicks);
            xLabels = tick + c.pt(1) + line;
        } else {
            right = left + plotWidth;
            slot = plotWidth / static_cast<double>(x.categories.size());
            double w1 = 0, w2 = 0;
            for (const auto& s : x.categories) {
                w1 = std::max(w1, c.textWidth(s));
                const auto [first, second] = splitName(s);
                w2 = std::max({w2, c.textWidth(first), c.textWidth(second)});
            }
            // The widest name decides for all, so the names on an axis stand the same way. With a
            // slot of 50 and 2 pt of spare room equal to 10, names up to 40 wide stay on one line;
            // wider ones are split if both halves keep to 40, and turned otherwise.
            if (w1 <= slot - c.pt(2)) {
                mode = CategoryMode::Horizontal;
                xLabels = tick + line;
            } else if (w2 <= slot - c.pt(2)) {
                mode = CategoryMode::Wrapped;
                xLabels = tick + 2 * line;
            } else {
                mode = CategoryMode::Rotated;
                // Turned names each take one line height across; if slots are narrower, only each
                // `every`-th is labelled. A line of 40 and a slot of 15 give 3.
                every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(line / slot)));
                xLabels = tick + c.pt(1) + w1;
            }
        }
        bottom = margin + legendHeight + xTitle + xLabels;
        if (c.options().heightMm <= 0) {
            panelHeight = openPanelHeight(c, k);
            // The height follows from the content here: the panels keep their size and the scene
            // grows to hold them, the strips, the counts rows and everything below.
            c.setHeight(margin + (shown.front().strip.isEmpty() ? line / 2 : 0) + strips + panelHeight * static_cast<double>(k) + counts * static_cast<double>(k) +
                        between * static_cast<double>(k - 1) + bottom);
            continue;
        }
        // The panels share what the fixed height leaves, but never get less than 20 pt each. The
        // last pass's y scales were made for the height before this update; that affects only the
        // number of ticks, as positions are fractions of the final height.
        panelHeight = std::max(c.pt(20), (c.height() - margin - (shown.front().strip.isEmpty() ? line / 2 : 0) - bottom - strips - counts * static_cast<double>(k) -
                                          between * static_cast<double>(k - 1)) /
                                             static_cast<double>(k));
    }
    out.x = xs;
    out.slot = slot;

    // Panels from the top; without a strip, room for half of the top tick's
    // label above the frame.
    double y = margin + (shown.front().strip.isEmpty() ? line / 2 : 0);
    for (std::size_t i = 0; i < k; ++i) {
        if (!shown[i].strip.isEmpty()) {
            c.scene()->addRect(QRectF(left, y, right - left, stripHeight), QPen(Qt::NoPen), QBrush(kStrip));
            c.text(shown[i].strip, QPointF((left + right) / 2, y + stripHeight / 2), Qt::AlignCenter);
            y += stripHeight;
        }
        PanelLayout p;
        p.plot = QRectF(left, y, right - left, panelHeight);
        p.y = ys[i];
        // Only the room for the counts row is kept here; this is the top edge for whoever writes
        // the counts.
        p.countsY = y + panelHeight + c.pt(1.5);
        // Grid, then the frame over it.
        const QPen gridPen = c.pen(kGrid, 0.4), framePen = c.pen(kFrame, 0.6), tickPen = c.pen(kFrame, 0.5);
        for (double v : p.y.ticks.values) {
            // Scene y grows downwards, so values are measured up from the bottom edge.
            const double yy = p.plot.bottom() - p.y.at(v) * p.plot.height();
            // The frame already runs along the two ends. numericScale normally copies lo and hi
            // from the outer ticks themselves, so comparing doubles exactly finds them.
            if (v != p.y.lo && v != p.y.hi) c.scene()->addLine(QLineF(left, yy, right, yy), gridPen);
            c.scene()->addLine(QLineF(left - tick, yy, left, yy), tickPen);
            c.text(p.y.text(v), QPointF(left - tick - gap, yy), Qt::AlignRight | Qt::AlignVCenter);
        }
        if (numericX) {
            for (double v : xs.ticks.values) {
                const double xx = left + xs.at(v) * (right - left);
                if (v != xs.lo && v != xs.hi) c.scene()->addLine(QLineF(xx, p.plot.top(), xx, p.plot.bottom()), gridPen);
                // Ticks and values under the lowest panel only: the others
                // share its axis.
                if (i + 1 < k) continue;
                c.scene()->addLine(QLineF(xx, p.plot.bottom(), xx, p.plot.bottom() + tick), tickPen);
                c.text(xs.text(v), QPointF(xx, p.plot.bottom() + tick + c.pt(1)), Qt::AlignHCenter | Qt::AlignTop);
            }
        } else {
            for (std::size_t j = 0; j < x.categories.size(); ++j) {
                const double xx = left + slot * (static_cast<double>(j) + 0.5);
                c.scene()->addLine(QLineF(xx, p.plot.bottom(), xx, p.plot.bottom() + tick * 0.6), tickPen);
            }
        }
        c.scene()->addRect(p.plot, framePen, Qt::NoBrush);
        y += panelHeight + counts;
        out.panels.push_back(p);
        if (i + 1 < k) y += between;
    }
    // Category names start below the counts row of the lowest panel.
    const double axisBottom = out.panels.back().plot.bottom() + counts;
    if (!numericX) {
        for (std::size_t j = 0; j < x.categories.size(); j += every) {
            const double xx = left + slot * (static_cast<double>(j) + 0.5);
            const QString& s = x.categories[j];
            if (mode == CategoryMode::Horizontal) {
                c.text(s, QPointF(xx, axisBottom + tick), Qt::AlignHCenter | Qt::AlignTop);
            } else if (mode == CategoryMode::Wrapped) {
                const auto [first, second] = splitName(s);
                c.text(first, QPointF(xx, axisBottom + tick), Qt::AlignHCenter | Qt::AlignTop);
                c.text(second, QPointF(xx, axisBottom + tick + line), Qt::AlignHCenter | Qt::AlignTop);
            } else {
                // Turned to read upwards, a right-aligned name has its end at the tick and hangs
                // down from it, so names of different lengths all finish at the axis.
                c.text(s, QPointF(xx, axisBottom + tick + c.pt(1)), Qt::AlignRight | Qt::AlignVCenter, 1, true);
            }
        }
    }
    // Axis titles: y centred on the panels, x centred under them.
    const double top = out.panels.front().plot.top(), low = out.panels.back().plot.bottom();
    c.text(yTitle, QPointF(margin, (top + low) / 2), Qt::AlignHCenter | Qt::AlignTop, 1, true);
    double yy = (numericX ? low : axisBottom) + xLabels + gap;
    if (!x.title.isEmpty()) {
        c.text(x.title, QPointF((left + right) / 2, yy), Qt::AlignHCenter | Qt::AlignTop);
        yy += line;
    }
    // The legend under everything, its columns spread over the width.
    if (!legend.empty()) {
        yy += c.pt(4);
        // The gap after the last column isn't part of the block, or the centred legend would sit
        // too far left.
        const double used = static_cast<double>(cols) * colWidth - colGap;
        const double x0 = std::max(margin, (W - used) / 2);
        if (titled) {
            c.text(legendTitle, QPointF(x0, yy), Qt::AlignLeft | Qt::AlignTop);
            yy += line;
        }
        for (std::size_t i = 0; i < legend.size(); ++i) {
            const auto& e = legend[i];
            const double ex = x0 + static_cast<double>(i % cols) * colWidth;
            const double mid = yy + line / 2;
            if (e.box) {
                QColor fill = e.look.colour;
                fill.setAlphaF(0.35);
                c.scene()->addRect(QRectF(ex + sample * 0.2, mid - line * 0.3, sample * 0.6, line * 0.6),
                                   c.pen(e.look.colour, 0.7, e.look.dash), QBrush(fill));
            } else {
                c.scene()->addLine(QLineF(ex, mid, ex + sample, mid), c.pen(e.look.colour, 1.2, e.look.dash));
                c.marker(QPointF(ex + sample / 2, mid), e.look, 3.2);
            }
            for (int l = 0; l < legendLines[i].size(); ++l)
                c.text(legendLines[i][l], QPointF(ex + sample + afterSample, yy + line * l), Qt::AlignLeft | Qt::AlignTop);
            // yy moves on only after the last entry of a row, since entries side by side share it.
            // Five entries in two columns move it after entries 1, 3 and 4, counted from 0.
            if (i % cols == cols - 1 || i + 1 == legend.size()) yy += rowHeights[i / cols];
        }
    }
    return out;
}

}  // namespace learnsched::plots::detail
