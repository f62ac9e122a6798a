// The pieces every figure is drawn with: a scene measured in tenths of a
// point with fonts given in points, text anchored and rotated, the looks of
// the series, axes with round ticks, stacked panels sharing an x axis, a
// legend below them, and items that show their values on hover.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtWidgets/QGraphicsPathItem>

#include <QtWidgets/QGraphicsScene>

#include <memory>
#include <vector>

#include "lab/plot_data.h"
#include "plots.h"

class QGraphicsSimpleTextItem;

namespace learnsched::plots::detail {

// Scene units per point and per millimetre.
inline constexpr double kUnitsPerPt = 10;
inline constexpr double kUnitsPerMm = kUnitsPerPt * 72 / 25.4;

// How a configuration looks: one of twelve colours told apart also by
// readers with a colour vision deficiency; beyond twelve, every further
// twelve with a dash pattern and a marker of their own as well.
struct Look {
    QColor colour;
    Qt::PenStyle dash = Qt::SolidLine;
    int marker = 0;  // 0: none; 1..7: circle, square, triangle, diamond, triangle down, cross, plus
    bool hollow = false;
};
Look lookOf(std::size_t index);

// A configuration's name on an axis or in a legend: its id and the values
// of the parameters in which it differs ("c3 1000/200"), the names going
// into `key` ("los/prodzicielska") when every labelled configuration has
// the same ones; else "c3 los=1000 prodzicielska=200".
struct Names {
    std::vector<QString> labels;  // per configuration of the data
    QString key;
};
Names namesOf(const lab::PlotData& data, const std::vector<std::size_t>& shown);

struct Scale {
    double lo = 0, hi = 1;
    bool log = false;
    lab::Ticks ticks;
    // 0..1 along the axis.
    double at(double v) const;
    QString text(double v) const;
};

class Canvas {
public:
    Canvas(const PlotOptions& options, double heightMm);
    QGraphicsScene* scene() const { return scene_; }
    std::unique_ptr<QGraphicsScene> take();
    double width() const { return width_; }
    double height() const { return height_; }
    // A figure whose height the options leave open sets it once laid out.
    void setHeight(double units);
    double pt(double points) const { return points * kUnitsPerPt; }
    QFont font(double scale = 1) const;
    QFontMetricsF metrics(double scale = 1) const { return QFontMetricsF(font(scale)); }
    double lineHeight(double scale = 1) const { return metrics(scale).height(); }
    double textWidth(const QString& s, double scale = 1) const;

    // Text whose anchor point `at` sits at `align` of its box (left, right
    // or horizontal centre; top, bottom or vertical centre); rotated by 90
    // degrees it reads upwards, the alignment taken in its own frame.
    QGraphicsSimpleTextItem* text(const QString& s, QPointF at, Qt::Alignment align, double scale = 1,
                                  bool rotated = false, const QColor& colour = Qt::black);
    QPen pen(const QColor& c, double widthPt, Qt::PenStyle style = Qt::SolidLine) const;
    void marker(QPointF at, const Look& look, double sizePt, const QString& tip = {});

    const PlotOptions& options() const { return options_; }

private:
    PlotOptions options_;
    QGraphicsScene* scene_;
    std::unique_ptr<QGraphicsScene> owned_;
    double width_, height_;
};

// A polyline that tells the point nearest to the pointer on hover.
class SeriesItem : public QGraphicsPathItem {
public:
    SeriesItem(const QPainterPath& path, std::vector<QPointF> scenePoints, std::vector<QString> tips);
    QPainterPath shape() const override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    std::vector<QPointF> points_;
    std::vector<QString> tips_;
};

// A legend entry: a line sample (with its marker), or a filled box.
struct LegendEntry {
    QString label;
    Look look;
    bool box = false;
};

// Panels stacked one above the other, sharing the x axis; each with its
// own y scale (free) or the same (shared), an optional strip title
// ("n = 10") and an optional row of small text under its axis.
struct Panel {
    QString strip;
    double yLo = 0, yHi = 1;
};
struct XAxisSpec {
    double lo = 0, hi = 1;
    bool log = false;
    QString title;
    // Categories instead of numbers: one slot per label, centred.
    std::vector<QString> categories;
    bool countsRow = false;  // a row for small texts under each panel's axis
};
struct PanelLayout {
    QRectF plot;
    Scale y;
    double countsY = 0;  // the top of the row under the axis
};
struct FrameLayout {
    std::vector<PanelLayout> panels;
    Scale x;
    double slot = 0;  // width of one category
    double categoryX(std::size_t i) const { return panels.front().plot.left() + slot * (static_cast<double>(i) + 0.5); }
};

// The height of one panel's plot area when the options leave the figure's
// height open: a pleasant shape in one column, lower when stacked.
double openPanelHeight(const Canvas& canvas, std::size_t panels);

// Lays out and draws the frames, axes, ticks, grid, strips, titles and the
// legend; the figure draws its content into the returned panels. With the
// height left open, the panels get openPanelHeight and the canvas the
// height they need.
FrameLayout drawFrames(Canvas& canvas, const std::vector<Panel>& panels, const XAxisSpec& x, const QString& yTitle,
                       bool yLog, const std::vector<LegendEntry>& legend, const QString& legendTitle = {});

// The data's groups as panels: one per n or every n together.
std::vector<const lab::PlotGroup*> panelGroups(const lab::PlotData& data, const PlotOptions& options);
QString stripText(const lab::PlotGroup& g, std::size_t panels);

}  // namespace learnsched::plots::detail
