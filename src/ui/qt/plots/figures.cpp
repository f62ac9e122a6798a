/*
 * Turns plot data into figures held as graphics scenes, and writes a finished figure as PNG, SVG
 * or PDF. A figure function makes a canvas, gathers the ranges of its data first, because the
 * frames and scales depend on them, and then maps values into the laid-out panels and adds items
 * to the scene. The critical difference diagram has no panels and computes its own layout from top
 * to bottom. Each figure ends by moving the scene out of the canvas together with its size in
 * millimetres, which the writer later uses to set the physical size in each format.
 */
#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtSvg/QSvgGenerator>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSimpleTextItem>

#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas.h"
#include "model/errors.h"
#include "model/files.h"
#include "plots.h"

namespace learnsched::plots {

using namespace detail;

// Defined here, where QGraphicsScene is a complete type, because destroying the scene held by a
// figure needs its full definition.
Figure::Figure() = default;
Figure::Figure(Figure&&) noexcept = default;
Figure& Figure::operator=(Figure&&) noexcept = default;
Figure::~Figure() = default;

namespace {

// The start value of the searches for a smallest or largest value. A bound that is still infinite
// afterwards means that no data was seen, which the callers test with isfinite.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Formats with significant digits, not decimals: 0.012345 gives 0.0123, and 1234.5 gives 1.23e+03
// at the default of three. Callers pass 6 where close values must stay distinguishable.
QString number(double v, int significant = 3)
{
    if (std::isinf(v)) return QStringLiteral("—");
    return QString::number(v, 'g', significant);
}

// A colour mixed with white: the opaque fill of a box.
QColor pale(const QColor& c, double share)
{
    // A share of 1 keeps the colour and 0 gives white. With 0.35 a component of 0.2 becomes 0.2 *
    // 0.35 + 0.65 = 0.72. The result has no transparency, so it hides whatever was drawn below it.
    return QColor::fromRgbF(static_cast<float>(c.redF() * share + (1 - share)),
                            static_cast<float>(c.greenF() * share + (1 - share)),
                            static_cast<float>(c.blueF() * share + (1 - share)));
}

// The last step of each figure: the scene leaves the canvas here, so all drawing and any change of
// height must be done before the call.
Figure finish(Canvas& c, std::string name, QString title)
{
    Figure f;
    f.name = std::move(name);
    f.title = std::move(title);
    // The size asked for, exactly (the scene's is rounded to its units).
    const PlotOptions& o = c.options();
    // An open height is converted back from scene units, 10 * 72 / 25.4 or about 28.35 to the
    // millimetre, so 2834.6 units give 100 mm.
    f.sizeMm = QSizeF(o.widthMm, o.heightMm > 0 ? o.heightMm : c.height() / kUnitsPerMm);
    f.scene = c.take();
    return f;
}

// The canvas of a figure: its height as given, else set by the layout.
Canvas canvasFor(const PlotOptions& o) { return Canvas(o, o.heightMm > 0 ? o.heightMm : 100); }

// Maps a data point into a panel. Values outside the axis are clamped to the frame, and y is
// subtracted from the bottom because scene coordinates grow downwards: a share of 0.25 in a panel
// 1000 high with its bottom at 1200 lands at 950.
QPointF at(const PanelLayout& p, const Scale& x, double xv, double yv)
{
    return {p.plot.left() + std::clamp(x.at(xv), 0.0, 1.0) * p.plot.width(),
            p.plot.bottom() - std::clamp(p.y.at(yv), 0.0, 1.0) * p.plot.height()};
}

// The configurations that have something to draw in any of the groups.
template <typename Has>
std::vector<std::size_t> shownConfigurations(const std::vector<const lab::PlotGroup*>& groups, Has has)
{
    // A configuration may occur in several groups but is listed once. Sorting makes the legend
    // follow the order of the configurations, not that of first appearance: groups with 2, 0 and
    // 0, 1 give 0, 1, 2.
    std::vector<std::size_t> shown;
    for (const auto* g : groups)
        for (const auto& s : g->series)
            if (has(s) && std::find(shown.begin(), shown.end(), s.config) == shown.end()) shown.push_back(s.config);
    std::sort(shown.begin(), shown.end());
    return shown;
}

QString withKey(const QString& title, const Names& names)
{
    return names.key.isEmpty() ? title : title + QStringLiteral(" (") + names.key + QLatin1Char(')');
}

// The legend's title names the parameters whose values the labels show.
QString legendTitle(const Names& names)
{
    // Without a common key the labels carry the parameter names themselves, so the legend goes
    // untitled.
    return names.key.isEmpty() ? QString() : withKey(QStringLiteral("konfiguracja"), names);
}

}  // namespace

// Works in two passes over the same groups: the first computes the summaries and each panel's
// range, the second draws. The summary boxes[p][j] belongs to series j of group p in both, so
// neither pass may skip or reorder entries.
Figure rpdBoxPlot(const lab::PlotData& data, const PlotOptions& o)
{
    Canvas c = canvasFor(o);
    const auto groups = panelGroups(data, o);
    // Every configuration gets a slot on the axis, even one without a single finished run, unlike
    // the curves, where only configurations with data are named.
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < data.configurations.size(); ++i) all.push_back(i);
    const Names names = namesOf(data, all);

    std::vector<std::vector<lab::BoxSummary>> boxes;
    std::vector<Panel> panels;
    for (const auto* g : groups) {
        Panel p;
        p.strip = stripText(*g, groups.size());
        double lo = kInf, hi = -kInf;
        boxes.emplace_back();
        for (const auto& s : g->series) {
            // Stored before the check for an empty series, so that the positions in this list keep
            // matching those in the group.
            boxes.back().push_back(lab::boxSummary(s.finalRpd));
            const auto& b = boxes.back().back();
            if (b.count == 0) continue;
            // Only the first and last outlier are looked at, so the outliers must come in
            // ascending order.
            lo = std::min({lo, b.whiskerLow, b.outliers.empty() ? kInf : b.outliers.front()});
            hi = std::max({hi, b.whiskerHigh, b.outliers.empty() ? -kInf : b.outliers.back()});
        }
        // Zero is part of the axis even when all values lie above it; negative values extend it
        // downwards. A panel without any data gets 0 to 1.
        p.yLo = std::isfinite(lo) ? std::min(lo, 0.0) : 0;
        // A little headroom, so that the highest outlier is not drawn on
        // the frame.
        p.yHi = std::isfinite(hi) ? hi + 0.02 * (hi - p.yLo) : 1;
        panels.push_back(p);
    }
    XAxisSpec x;
    x.categories = names.labels;
    x.countsRow = true;
    x.title = withKey(QStringLiteral("konfiguracja"), names);
    const FrameLayout f = drawFrames(c, panels, x, QStringLiteral("RPD końcowe [%]"), false, {});

    for (std::size_t p = 0; p < groups.size(); ++p) {
        const PanelLayout& pl = f.panels[p];
        // No clamping as in at(): the panel's range was built from these same whiskers and
        // outliers, so the values fall inside it.
        const auto yOf = [&](double v) { return pl.plot.bottom() - pl.y.at(v) * pl.plot.height(); };
        for (std::size_t j = 0; j < boxes[p].size(); ++j) {
            const auto& b = boxes[p][j];
            const auto& s = groups[p]->series[j];
            // The slot is the position of the series in its group, while the slot labels run over
            // the configurations. The two agree as long as a group lists its series in
            // configuration order without gaps.
            const double xx = f.categoryX(j);
            // Ten results of ten runs read "10", seven of ten read "7/10".
            const QString count = s.finalRpd.size() == s.runs ? QString::number(s.runs)
                                                              : QStringLiteral("%1/%2").arg(s.finalRpd.size()).arg(s.runs);
            c.text(count, QPointF(xx, pl.countsY), Qt::AlignHCenter | Qt::AlignTop, 0.8, false, QColor(0x50, 0x50, 0x50))
                ->setToolTip(QStringLiteral("przebiegi ok / wszystkie"));
            // Leaves after the count is drawn, so an empty slot still shows, say, "0/10" and is
            // not mistaken for a layout gap.
            if (b.count == 0) continue;
            const Look look = lookOf(s.config);
            // Half the box width: 32 % of the slot, at most 7 pt. A slot of 100 units gives 32,
            // one of 300 would give 96 and is held at 70.
            const double half = std::min(f.slot * 0.32, c.pt(7));
            const QPen edge = c.pen(look.colour.darker(125), 0.7, look.dash);
            // Whiskers with caps, the box, the median, the mean.
            c.scene()->addLine(QLineF(xx, yOf(b.q3), xx, yOf(b.whiskerHigh)), c.pen(Qt::black, 0.5));
            c.scene()->addLine(QLineF(xx, yOf(b.q1), xx, yOf(b.whiskerLow)), c.pen(Qt::black, 0.5));
            c.scene()->addLine(QLineF(xx - half / 2, yOf(b.whiskerHigh), xx + half / 2, yOf(b.whiskerHigh)), c.pen(Qt::black, 0.5));
            c.scene()->addLine(QLineF(xx - half / 2, yOf(b.whiskerLow), xx + half / 2, yOf(b.whiskerLow)), c.pen(Qt::black, 0.5));
            auto* box = c.scene()->addRect(QRectF(QPointF(xx - half, yOf(b.q3)), QPointF(xx + half, yOf(b.q1))), edge,
                                           QBrush(pale(look.colour, 0.35)));
            // Each arg call fills the lowest markers still open, so the order of the calls
            // matters: label, count, then the six numbers for %3 to %8 in one call, then the
            // outlier count.
            box->setToolTip(QStringLiteral("%1\nprzebiegi: %2\nmediana %3, kwartyle %4 – %5\nśrednia %6\nwąsy %7 – %8, "
                                           "odstające: %9")
                                .arg(names.labels[s.config])
                                .arg(b.count)
                                .arg(number(b.median), number(b.q1), number(b.q3), number(b.mean), number(b.whiskerLow),
                                     number(b.whiskerHigh))
                                .arg(b.outliers.size()));
            // Added after the box, since items of equal z value stack in order of insertion and
            // the opaque fill would otherwise cover the line.
            c.scene()->addLine(QLineF(xx - half, yOf(b.median), xx + half, yOf(b.median)), c.pen(Qt::black, 1.2));
            for (double v : b.outliers) {
                const double r = c.pt(1.1);
                c.scene()
                    ->addEllipse(QRectF(xx - r, yOf(v) - r, 2 * r, 2 * r), c.pen(look.colour.darker(125), 0.5), Qt::NoBrush)
                    ->setToolTip(names.labels[s.config] + QStringLiteral(": ") + number(v, 6));
            }
            // A black hollow diamond, not the look of the configuration, so that the mean reads
            // the same in every box.
            Look mean;
            mean.colour = Qt::black;
            mean.marker = 4;
            mean.hollow = true;
            c.marker(QPointF(xx, yOf(b.mean)), mean, 3.2, QStringLiteral("średnia %1").arg(number(b.mean)));
        }
    }
    return finish(c, "rpd-boxplot", QStringLiteral("RPD końcowe"));
}

namespace {

// Selects what progressPlot draws from the same progress data: the median with its quartiles on a
// range taken from the values, or the share of runs in `reached` on a fixed range of 0 to 1.
enum class Along { Convergence, RunLength };

// Draws one curve per series whose progress is recorded in the requested unit. Series in the other
// unit are passed over by `has` in every loop, so generations and seconds do not meet on one axis.
Figure progressPlot(const lab::PlotData& data, const PlotOptions& o, bool byTime, Along what)
{
    Canvas c = canvasFor(o);
    const auto groups = panelGroups(data, o);
    const auto has = [&](const lab::PlotSeriesData& s) {
        return !s.progress.empty() && s.progress.byTime() == byTime;
    };
    const auto shown = shownConfigurations(groups, has);
    const Names names = namesOf(data, shown);
    // The x axis chosen in the options applies to generation data only; timed data always runs
    // over seconds.
    const auto axis = byTime ? lab::ProgressAxis::Seconds : o.x;

    double xLo = kInf, xHi = -kInf, minPositive = kInf;
    for (const auto* g : groups)
        for (const auto& s : g->series) {
            if (!has(s)) continue;
            for (double v : s.progress.x(axis)) {
                xLo = std::min(xLo, v);
                xHi = std::max(xHi, v);
                if (v > 0) minPositive = std::min(minPositive, v);
            }
        }
    if (!std::isfinite(xLo)) xLo = 0, xHi = 1;
    // Seconds spanning decades go on a log axis; else from zero.
    const bool logX = byTime && std::isfinite(minPositive) && xHi / minPositive >= 100;
    // A log axis cannot hold zero, so it starts at the smallest positive time, and points at or
    // below zero are skipped when drawing. The choice needs a ratio of 100: 0.01 to 1 s goes
    // logarithmic, 0.02 to 1 s stays linear.
    if (logX) xLo = minPositive;
    else xLo = std::min(xLo, 0.0);

    std::vector<Panel> panels;
    std::vector<bool> bands, count1;
    for (const auto* g : groups) {
        Panel p;
        p.strip = stripText(*g, groups.size());
        std::size_t count = 0;
        for (const auto& s : g->series) count += has(s);
        // Decided per panel, since panels may differ in how many series have data: beyond four
        // curves the overlapping bands would hide more than they show.
        bands.push_back(what == Along::Convergence && count <= 4);
        count1.push_back(count == 1);
        // Starting at zero keeps zero on the axis. Below, a low end within a thousandth of the
        // range is moved back to zero: with a high of 5, a low of -0.001 becomes 0 while -0.5
        // stays.
        double lo = 0, hi = -kInf;
        for (const auto& s : g->series) {
            if (!has(s)) continue;
            const auto& pr = s.progress;
            // Without bands the median stands in for both quartiles, so values that are not drawn
            // do not stretch the axis.
            for (const auto* v : {&pr.median, bands.back() ? &pr.q3 : &pr.median, bands.back() ? &pr.q1 : &pr.median})
                for (double y : *v)
                    if (std::isfinite(y)) {
                        lo = std::min(lo, y);
                        hi = std::max(hi, y);
                    }
        }
        // A solver's claims computed in double land a hair below C*: no
        // axis below zero for them.
        if (std::isfinite(hi) && lo > -1e-3 * (hi - lo)) lo = 0;
        // Overrides the range found above, which was taken from the medians and means nothing for
        // shares.
        if (what == Along::RunLength) lo = 0, hi = 1;
        else if (std::isfinite(hi)) hi += 0.02 * (hi - lo);
        p.yLo = lo;
        // If there is no data, or all values are zero, the range would have no height; one unit is
        // used instead.
        p.yHi = std::isfinite(hi) && hi > lo ? hi : lo + 1;
        panels.push_back(p);
    }
    XAxisSpec x;
    x.lo = xLo;
    x.hi = xHi;
    x.log = logX;
    x.title = byTime ? QStringLiteral("czas [s]")
              : axis == lab::ProgressAxis::Evaluations ? QStringLiteral("ocenione osobniki")
                                                       : QStringLiteral("pokolenie");
    std::vector<LegendEntry> legend;
    for (std::size_t cfg : shown) legend.push_back({names.labels[cfg], lookOf(cfg), false});
    const QString yTitle = what == Along::Convergence ? QStringLiteral("RPD najlepszego dotąd [%]")
                                                      : QStringLiteral("udział przebiegów z C*");
    const FrameLayout f = drawFrames(c, panels, x, yTitle, false, legend, legendTitle(names));

    // Keeps its %1 open; each hover text fills in its own x value later.
    const QString xWord = byTime ? QStringLiteral("%1 s")
                          : axis == lab::ProgressAxis::Evaluations ? QStringLiteral("%1 ocen")
                                                                   : QStringLiteral("pokolenie %1");
    for (std::size_t p = 0; p < groups.size(); ++p) {
        const PanelLayout& pl = f.panels[p];
        const double xEnd = f.x.hi;
        for (const auto& s : groups[p]->series) {
            if (!has(s)) continue;
            const Look look = lookOf(s.config);
            const auto& pr = s.progress;
            const auto& xs = pr.x(axis);
            const std::vector<double>& ys = what == Along::Convergence ? pr.median : pr.reached;
            // Time is a step function held to the end of the axis (every
            // run has ended by then); generations join their points. The
            // run-length curve is a step function either way.
            const bool steps = byTime || what == Along::RunLength;
            // Builds the curve through v, which must run parallel to xs, and returns whether it
            // has any point. Non-finite values, and on a log axis x values at or below zero, are
            // left out, the curve joining the neighbours across the gap.
            auto pathOf = [&](const std::vector<double>& v, QPainterPath& path, std::vector<QPointF>* points) {
                bool started = false;
                QPointF last;
                for (std::size_t i = 0; i < xs.size(); ++i) {
                    if (!std::isfinite(v[i]) || (logX && xs[i] <= 0)) continue;
                    const QPointF pt = at(pl, f.x, xs[i], v[i]);
                    // By time, no run has reached C* before its first point.
                    if (!started && byTime && what == Along::RunLength) {
                        // The curve runs along zero from the left end of the axis to the first
                        // point and then rises. With a first share of 0.1 at 3 s, it stays level
                        // until 3 s and jumps there.
                        path.moveTo(at(pl, f.x, f.x.lo, 0));
                        path.lineTo(pt.x(), at(pl, f.x, f.x.lo, 0).y());
                        path.lineTo(pt);
                    } else if (!started) path.moveTo(pt);
                    else if (steps) path.lineTo(pt.x(), last.y()), path.lineTo(pt);
                    else path.lineTo(pt);
                    // Only data points are collected, not the corners of the steps, so that they
                    // pair up with the hover texts.
                    if (points) points->push_back(pt);
                    started = true;
                    last = pt;
                }
                // Only the x of the converted end point is used; the height is that of the last
                // point, so the zero passed in has no effect.
                if (started && byTime) path.lineTo(at(pl, f.x, xEnd, 0).x(), last.y());
                return started;
            };
            if (bands[p]) {
                QPainterPath upper, lower;
                if (pathOf(pr.q3, upper, nullptr) && pathOf(pr.q1, lower, nullptr)) {
                    QPainterPath band = upper;
                    // The band's outline goes along the upper quartile to the right and back along
                    // the reversed lower one. Every element, even the initial move, is added as a
                    // line: a move would start a second subpath and break the area in two. This
                    // works because the curves consist of straight pieces only.
                    const QPainterPath back = lower.toReversed();
                    for (int e = 0; e < back.elementCount(); ++e) band.lineTo(back.elementAt(e).x, back.elementAt(e).y);
                    band.closeSubpath();
                    QColor fill = look.colour;
                    // Translucent, so overlapping bands stay visible; a lone series can take a
                    // stronger fill.
                    fill.setAlphaF(count1[p] ? 0.25 : 0.14);
                    auto* item = c.scene()->addPath(band, Qt::NoPen, fill);
                    item->setToolTip(names.labels[s.config] + QStringLiteral(": kwartyle przebiegów"));
                }
            }
            QPainterPath path;
            std::vector<QPointF> points;
            pathOf(ys, path, &points);
            std::vector<QString> tips;
            for (std::size_t i = 0; i < xs.size(); ++i) {
                // Must be the same condition as in pathOf: tip i describes point i, and a
                // difference would shift all later texts.
                if (!std::isfinite(ys[i]) || (logX && xs[i] <= 0)) continue;
                QString t = names.labels[s.config] + QLatin1Char('\n') + xWord.arg(number(xs[i], 6)) + QStringLiteral(": ");
                if (what == Along::Convergence)
                    t += QStringLiteral("mediana %1, kwartyle %2 – %3").arg(number(ys[i]), number(pr.q1[i]), number(pr.q3[i]));
                else
                    t += QStringLiteral("%1 przebiegów z C*").arg(number(100 * ys[i]) + QLatin1Char('%'));
                tips.push_back(t);
            }
            auto* item = new SeriesItem(path, points, tips);
            item->setPen(c.pen(look.colour, 1.1, look.dash));
            // The scene takes ownership of the item, so it is not deleted here.
            c.scene()->addItem(item);
            // Five markers spread by index: 101 points give 0, 25, 50, 75 and 100; 3 points give
            // 0, 0, 1, 1 and 2, repeats falling on top of each other. The check for empty points
            // also keeps size() - 1 from wrapping round.
            if (look.marker != 0 && !points.empty())
                for (std::size_t m = 0; m < 5; ++m) c.marker(points[m * (points.size() - 1) / 4], look, 3.2);
        }
    }
    const bool conv = what == Along::Convergence;
    // The name is put together from curve and unit, such as "run-length-time", so the generation
    // and time variants do not overwrite each other when their names are used for files.
    return finish(c, std::string(conv ? "convergence" : "run-length") + (byTime ? "-time" : ""),
                  (conv ? QStringLiteral("Zbieżność") : QStringLiteral("Krzywa długości przebiegu")) +
                      (byTime ? QStringLiteral(" (rozwiązywacze, czas)") : QString()));
}

}  // namespace

Figure convergencePlot(const lab::PlotData& data, const PlotOptions& o, bool byTime)
{
    return progressPlot(data, o, byTime, Along::Convergence);
}

Figure runLengthPlot(const lab::PlotData& data, const PlotOptions& o, bool byTime)
{
    return progressPlot(data, o, byTime, Along::RunLength);
}

// The range over all groups comes first, as the panels share one x axis; then each series becomes
// a step curve that starts at the left end of the axis and is held level to the right edge.
Figure ecdfPlot(const lab::PlotData& data, const PlotOptions& o)
{
    Canvas c = canvasFor(o);
    const auto groups = panelGroups(data, o);
    const auto has = [](const lab::PlotSeriesData& s) { return !s.finalRpd.empty(); };
    const auto shown = shownConfigurations(groups, has);
    const Names names = namesOf(data, shown);
    double lo = kInf, hi = -kInf, minPositive = kInf;
    for (const auto* g : groups)
        for (const auto& s : g->series)
            for (double v : s.finalRpd) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                if (v > 0) minPositive = std::min(minPositive, v);
            }
    if (!std::isfinite(lo)) lo = 0, hi = 1;
    // Values spanning decades on a log axis: the runs at or below its left
    // end (zeros among them) count from there.
    const bool logX = std::isfinite(minPositive) && hi / minPositive >= 100;
    // At most four decades below the largest value: the values of runs
    // that missed C* by a rounding of single precision would stretch it.
    if (logX) minPositive = std::max(minPositive, std::pow(10.0, std::floor(std::log10(hi)) - 4));
    // The limit is counted from the power of ten at or below the largest value: 50 gives 10^(1 -
    // 4) = 0.001, so a smallest value of 0.000001 no longer sets the left end.
    std::vector<Panel> panels;
    for (const auto* g : groups) panels.push_back({stripText(*g, groups.size()), 0, 1});
    XAxisSpec x;
    x.lo = logX ? minPositive : std::min(lo, 0.0);
    // When every run reached zero, both ends would coincide; the axis then runs from 0 to 1.
    x.hi = hi > x.lo ? hi : x.lo + 1;
    x.log = logX;
    x.title = logX ? QStringLiteral("RPD końcowe [%] (skala logarytmiczna)") : QStringLiteral("RPD końcowe [%]");
    std::vector<LegendEntry> legend;
    for (std::size_t cfg : shown) legend.push_back({names.labels[cfg], lookOf(cfg), false});
    const FrameLayout f = drawFrames(c, panels, x, QStringLiteral("udział przebiegów"), false, legend, legendTitle(names));
    for (std::size_t p = 0; p < groups.size(); ++p) {
        const PanelLayout& pl = f.panels[p];
        for (const auto& s : groups[p]->series) {
            if (!has(s)) continue;
            const Look look = lookOf(s.config);
            // The number of runs goes in beside the values because the two can differ, as in the
            // "7/10" of the box plot.
            const lab::Ecdf e = lab::ecdf(s.finalRpd, s.runs);
            // The share at the axis's left end, then a step at every value.
            double share = 0;
            std::size_t i = 0;
            // Takes the share of the last value at or left of the axis start and leaves i at the
            // first one to be drawn as a step. With shares of 0.25 at 0 and 0.5 at 0.01 on an axis
            // from 0.01, the curve begins at 0.5.
            for (; i < e.x.size() && e.x[i] <= f.x.lo; ++i) share = e.share[i];
            QPainterPath path;
            std::vector<QPointF> points;
            std::vector<QString> tips;
            // The starting point is entered with a tip of its own, so the list is never empty and
            // the marker loop below needs no check for that.
            QPointF last = at(pl, f.x, f.x.lo, share);
            path.moveTo(last);
            points.push_back(last);
            tips.push_back(names.labels[s.config] + QStringLiteral("\nRPD ≤ %1: %2%").arg(number(f.x.lo), number(100 * share)));
            for (; i < e.x.size(); ++i) {
                const QPointF pt = at(pl, f.x, e.x[i], e.share[i]);
                // First level to the new value, then up: the share changes exactly at the value,
                // not gradually before it.
                path.lineTo(pt.x(), last.y());
                path.lineTo(pt);
                points.push_back(pt);
                tips.push_back(names.labels[s.config] +
                               QStringLiteral("\nRPD ≤ %1: %2% przebiegów").arg(number(e.x[i], 6), number(100 * e.share[i])));
                last = pt;
            }
            path.lineTo(pl.plot.right(), last.y());
            auto* item = new SeriesItem(path, points, tips);
            item->setPen(c.pen(look.colour, 1.1, look.dash));
            c.scene()->addItem(item);
            if (look.marker != 0)
                for (std::size_t m = 0; m < 5; ++m) c.marker(points[m * (points.size() - 1) / 4], look, 3.2);
        }
    }
    return finish(c, "rpd-ecdf", QStringLiteral("Dystrybuanta empiryczna RPD"));
}

// Needs valid results: `order` lists configurations from best to worst, `meanRanks` is indexed by
// configuration, and each group is a pair of positions in `order`, both inclusive. The widths of
// the names fix the axis, and the rows of bars and names then fix the height.
Figure criticalDifferenceDiagram(const lab::PlotData& data, const PlotOptions& o)
{
    Canvas c = canvasFor(o);
    const auto& cd = data.criticalDifference;
    const std::size_t k = cd.meanRanks.size();
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < data.configurations.size(); ++i) all.push_back(i);
    const Names names = namesOf(data, all);
    const double margin = c.pt(2), line = c.lineHeight(), rowHeight = line * 1.15;
    // With an odd number the extra name goes left: five configurations split into three and two.
    const std::size_t left = (k + 1) / 2;
    // The better half hangs on the left, the best in the top row; the
    // worse half on the right, the worst in the top row: no lines cross.
    // Each name with its mean rank, unless that leaves the axis less than
    // two fifths of the width: the ranks are on the axis and on hover too.
    bool withRanks = true;
    // Reads withRanks at each call, so the same function measures and draws the long form first
    // and the short one once the ranks are dropped.
    auto label = [&](std::size_t cfg) {
        return withRanks ? names.labels[cfg] + QStringLiteral("  ") + QString::number(cd.meanRanks[cfg], 'f', 2)
                         : names.labels[cfg];
    };
    auto labelRight = [&](std::size_t cfg) {
        return withRanks ? QString::number(cd.meanRanks[cfg], 'f', 2) + QStringLiteral("  ") + names.labels[cfg]
                         : names.labels[cfg];
    };
    const double elbow = c.pt(6);
    double axisLeft = 0, axisRight = 0;
    // The first pass measures names with ranks. If the axis gets less than 0.4 of the width, the
    // second measures without them, and its result is kept even if it is still narrow.
    for (int pass = 0; pass < 2; ++pass) {
        double leftWidth = 0, rightWidth = 0;
        for (std::size_t i = 0; i < k; ++i) {
            const std::size_t cfg = cd.order[i];
            if (i < left) leftWidth = std::max(leftWidth, c.textWidth(label(cfg)));
            else rightWidth = std::max(rightWidth, c.textWidth(labelRight(cfg)));
        }
        axisLeft = margin + leftWidth + c.pt(2) + elbow;
        axisRight = c.width() - margin - rightWidth - c.pt(2) - elbow;
        if (axisRight - axisLeft >= 0.4 * c.width()) break;
        withRanks = false;
    }
    // The axis of mean ranks, 1 (the best) on the left: every rank, or 1
    // and the multiples of 2, 5, 10, … that leave room for their values.
    Scale s;
    s.lo = 1;
    // At least 2, so that a single configuration does not give an axis of zero length and a
    // division by zero below.
    s.hi = static_cast<double>(std::max<std::size_t>(k, 2));
    const double room = c.textWidth(QStringLiteral("000"));
    for (double step : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
        s.ticks.step = step;
        // Takes the first step whose ticks are wide enough apart for three digits. On an axis of
        // 2000 units from 1 to 21 with room of 150, step 1 gives 100 and step 2 gives 200, so 2 is
        // used.
        if ((axisRight - axisLeft) * step / (s.hi - s.lo) >= room) break;
    }
    s.ticks.values = {1};
    // Rank 1 is already in the list, and a multiple within half a step of it is dropped: step 2
    // gives 1, 4, 6, 8 and step 5 gives 1, 5, 10.
    for (double v = s.ticks.step; v <= s.hi; v += s.ticks.step)
        if (v - 1 > s.ticks.step / 2) s.ticks.values.push_back(v);
    const auto xOf = [&](double rank) { return axisLeft + s.at(rank) * (axisRight - axisLeft); };

    const QString cdText = QStringLiteral("CD = %1 (Nemenyi, α = %2, N = %3)")
                               .arg(QString::number(cd.cd, 'f', 2), QString::number(cd.alpha), QString::number(cd.blocks));
    // From here the vertical positions build on each other downwards: label and bar of the
    // critical difference, tick values, axis, group bars, names.
    double y = margin + line;  // the CD bar's label
    const double cdBar = y + c.pt(3);
    const double axisY = cdBar + c.pt(4) + line + c.pt(3);
    // Groups: thick bars under the axis, each in the first row it does not
    // touch another in.
    std::vector<double> rowEnds;
    std::vector<std::pair<std::size_t, double>> bars;  // row, index into groups
    const double pad = c.pt(2);
    for (const auto& [first, last] : cd.groups) {
        const double x0 = xOf(cd.meanRanks[cd.order[first]]) - pad, x1 = xOf(cd.meanRanks[cd.order[last]]) + pad;
        std::size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] + pad > x0) ++row;
        // rowEnds keeps the right end of the latest bar in each row, which is enough as long as
        // groups come from left to right. With an end at 500 and a pad of 20, a bar from 520 fits
        // the row and one from 510 moves on.
        if (row == rowEnds.size()) rowEnds.push_back(x1);
        else rowEnds[row] = x1;
        // The second value is the left end of the bar in scene units; the group itself is found
        // again through the bar's position in this list, so there must be one bar per group in the
        // same order.
        bars.emplace_back(row, x0);
    }
    const double groupStep = c.pt(3.5);
    const double groupsTop = axisY + c.pt(5);
    const double labelsTop = groupsTop + static_cast<double>(rowEnds.size()) * groupStep + c.pt(3);
    const double height = labelsTop + static_cast<double>(std::max(left, k - left)) * rowHeight + margin;
    // Known only now that the rows of bars are counted. A height given in the options is left as
    // it is.
    if (o.heightMm <= 0) c.setHeight(height);

    // The CD bar above the axis, from rank 1.
    const double cdEnd = std::min(xOf(1 + cd.cd), axisRight);
    // The end of the bar was cut at the axis: with four configurations and a critical difference
    // of 5 it would otherwise run past rank 4. The label still states the full value.
    const QPen thin = c.pen(Qt::black, 0.6);
    c.scene()->addLine(QLineF(xOf(1), cdBar, cdEnd, cdBar), c.pen(Qt::black, 0.9));
    c.scene()->addLine(QLineF(xOf(1), cdBar - c.pt(1.5), xOf(1), cdBar + c.pt(1.5)), thin);
    c.scene()->addLine(QLineF(cdEnd, cdBar - c.pt(1.5), cdEnd, cdBar + c.pt(1.5)), thin);
    c.text(cdText, QPointF(xOf(1), cdBar - c.pt(1)), Qt::AlignLeft | Qt::AlignBottom)
        ->setToolTip(QStringLiteral("konfiguracje, których średnie rangi różnią się o mniej niż CD, łączy gruba kreska"));
    // The axis with its ticks and their values above it.
    c.scene()->addLine(QLineF(axisLeft, axisY, axisRight, axisY), thin);
    for (double v : s.ticks.values) {
        c.scene()->addLine(QLineF(xOf(v), axisY, xOf(v), axisY - c.pt(2.5)), thin);
        c.text(s.text(v), QPointF(xOf(v), axisY - c.pt(3)), Qt::AlignHCenter | Qt::AlignBottom);
    }
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const auto& [first, last] = cd.groups[b];
        const double yy = groupsTop + static_cast<double>(bars[b].first) * groupStep;
        auto* item = c.scene()->addLine(
            QLineF(bars[b].second, yy, xOf(cd.meanRanks[cd.order[last]]) + pad, yy),
            QPen(Qt::black, c.pt(2), Qt::SolidLine, Qt::RoundCap));
        QString tip = QStringLiteral("bez istotnej różnicy:");
        // The last position belongs to the group, hence the inclusive comparison.
        for (std::size_t i = first; i <= last; ++i) tip += QLatin1Char(' ') + QString::fromStdString(data.configurations[cd.order[i]].id);
        item->setToolTip(tip);
    }
    // Every configuration hung from its mean rank.
    for (std::size_t i = 0; i < k; ++i) {
        const std::size_t cfg = cd.order[i];
        const bool onLeft = i < left;
        // The right half counts from the worst upwards: of five, positions 0, 1, 2 take rows 0, 1,
        // 2 on the left, position 4 takes row 0 and position 3 row 1 on the right.
        const std::size_t row = onLeft ? i : k - 1 - i;
        const double yy = labelsTop + (static_cast<double>(row) + 0.5) * rowHeight;
        const double xx = xOf(cd.meanRanks[cfg]);
        // The elbow and the 2 pt gap before the text are the same amounts that were set aside when
        // the axis ends were computed; changing them here alone would push names over the margin.
        const double end = onLeft ? axisLeft - elbow : axisRight + elbow;
        QPainterPath p;
        p.moveTo(xx, axisY);
        p.lineTo(xx, yy);
        p.lineTo(end, yy);
        c.scene()->addPath(p, c.pen(QColor(0x30, 0x30, 0x30), 0.6));
        auto* t = onLeft ? c.text(label(cfg), QPointF(end - c.pt(2), yy), Qt::AlignRight | Qt::AlignVCenter)
                         : c.text(labelRight(cfg), QPointF(end + c.pt(2), yy), Qt::AlignLeft | Qt::AlignVCenter);
        t->setToolTip(QStringLiteral("%1: średnia ranga %2").arg(names.labels[cfg], QString::number(cd.meanRanks[cfg], 'f', 4)));
    }
    return finish(c, "critical-difference", QStringLiteral("Diagram różnicy krytycznej"));
}

std::vector<Figure> allFigures(const lab::PlotData& data, const PlotOptions& o)
{
    std::vector<Figure> out;
    out.push_back(rpdBoxPlot(data, o));
    out.push_back(ecdfPlot(data, o));
    // A data set may hold generation-based and timed progress at once. Each unit gets its own pair
    // of figures, and a unit that does not occur in the pooled series gets none.
    bool generations = false, seconds = false;
    for (const auto& s : data.pooled.series) {
        generations = generations || (!s.progress.empty() && !s.progress.byTime());
        seconds = seconds || s.progress.byTime();
    }
    if (generations) {
        out.push_back(convergencePlot(data, o, false));
        out.push_back(runLengthPlot(data, o, false));
    }
    if (seconds) {
        out.push_back(convergencePlot(data, o, true));
        out.push_back(runLengthPlot(data, o, true));
    }
    // The diagram indexes ranks and order without checks, so it is drawn only when the comparison
    // is defined.
    if (data.criticalDifference.defined) out.push_back(criticalDifferenceDiagram(data, o));
    return out;
}

const char* extension(Format f)
{
    // Without a default branch, a compiler that checks switches over enums can point out a format
    // that was added but not handled.
    switch (f) {
    case Format::Png: return "png";
    case Format::Svg: return "svg";
    case Format::Pdf: return "pdf";
    }
    return "";
}

// Renders the same scene once per format. A failure throws, so the list of paths is returned only
// if all formats succeeded; files written for earlier formats remain.
std::vector<std::string> writeFigure(const Figure& figure, const std::string& base, const std::vector<Format>& formats,
                                     int dpi)
{
    std::vector<std::string> written;
    QGraphicsScene& scene = *figure.scene;
    const QRectF source = scene.sceneRect();
    for (const Format format : formats) {
        const std::string path = base + "." + extension(format);
        // Drawing goes to memory first: a failed drawing writes no file, and the head of the SVG
        // can still be replaced.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const auto fail = [&] { return Error(path + ": nie można narysować wykresu"); };
        if (format == Format::Png) {
            const double inches = 1 / 25.4;
            // Pixels from the physical size: 160 mm at 300 dpi is 160 / 25.4 * 300, rounded to
            // 1890.
            QImage image(static_cast<int>(std::lround(figure.sizeMm.width() * inches * dpi)),
                         static_cast<int>(std::lround(figure.sizeMm.height() * inches * dpi)), QImage::Format_RGB32);
            // The image is null if a side came out as zero or its memory could not be allocated.
            if (image.isNull()) throw fail();
            // Stores the resolution in the file, so that programs can show it at its size in
            // millimetres: 300 dpi becomes 11811 dots per metre.
            image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
            image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
            // A new QImage has undefined contents, so it must be filled before the scene is
            // painted.
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            // Rounding to whole pixels changes the proportions slightly; keeping the aspect ratio
            // would leave a thin uncovered strip at one edge.
            scene.render(&p, QRectF(0, 0, image.width(), image.height()), source, Qt::IgnoreAspectRatio);
            p.end();
            if (!image.save(&buffer, "PNG")) throw fail();
        } else if (format == Format::Svg) {
            // One unit a tenth of a point: 720 to the inch, so that the
            // width and height come out in millimetres.
            QSvgGenerator svg;
            svg.setOutputDevice(&buffer);
            svg.setResolution(720);
            // Size, resolution and view box have to be set before the painter begins.
            svg.setSize(source.size().toSize());
            svg.setViewBox(source);
            svg.setTitle(figure.title);
            QPainter p;
            if (!p.begin(&svg)) throw fail();
            scene.render(&p, source, source);
            // The generator writes its document to the buffer when painting ends, so the search in
            // the bytes below has to come after this.
            p.end();
            // The generator's size is whole units: the exact millimetres.
            const QByteArray head = QStringLiteral("<svg width=\"%1mm\" height=\"%2mm\"")
                                        .arg(figure.sizeMm.width())
                                        .arg(figure.sizeMm.height())
                                        .toUtf8();
            // Replaces only the text from the opening tag to the end of its line, which holds
            // width and height; the view box and the drawing after it stay as they are.
            const auto at = bytes.indexOf("<svg width=\"");
            const auto end = at < 0 ? -1 : bytes.indexOf("\n", at);
            // If the head does not have the expected form, writing is refused rather than leaving
            // a rounded size in the file.
            if (end < 0) throw fail();
            bytes.replace(at, end - at, head);
        } else {
            QPdfWriter pdf(&buffer);
            // An exact match keeps the page at the figure's own size instead of snapping it to a
            // similar standard format.
            pdf.setPageSize(QPageSize(figure.sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            // At 720 to the inch a device unit is a tenth of a point, the same as a scene unit, so
            // the drawing is hardly scaled.
            pdf.setResolution(720);
            pdf.setTitle(figure.title);
            pdf.setCreator(QStringLiteral("learnsched-lab"));
            QPainter p;
            if (!p.begin(&pdf)) throw fail();
            scene.render(&p, QRectF(0, 0, pdf.width(), pdf.height()), source, Qt::IgnoreAspectRatio);
            p.end();
        }
        buffer.close();
        // The length is passed explicitly because PNG and PDF data may contain zero bytes, at
        // which a plain C string would end.
        writeFileAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        written.push_back(path);
    }
    return written;
}

}  // namespace learnsched::plots
