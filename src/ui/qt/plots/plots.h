// The lab's plots drawn for publication: each figure is a QGraphicsScene of
// its own (so a window can show it live, with the values on hover) that
// writes itself to PNG, SVG or PDF at a size in millimetres, its text kept
// as text. The scene's unit is a tenth of a typographic point.
#pragma once

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <memory>
#include <string>
#include <vector>

#include "lab/plot_data.h"

class QGraphicsScene;

namespace learnsched::plots {

enum class Facet {
    Auto,  // a panel per n when the store has several n, else one
    ByN,   // a panel per n
    None   // every n together
};
enum class YAxes { Shared, Free };

struct PlotOptions {
    double widthMm = 88;   // one journal column
    double heightMm = 0;   // 0: what the figure's panels and legend need
    double fontPt = 8;
    Facet facet = Facet::Auto;
    YAxes y = YAxes::Shared;
    lab::ProgressAxis x = lab::ProgressAxis::Generations;
};

struct Figure {
    std::string name;  // the file name without its extension: "rpd-boxplot"
    QString title;     // what it shows, in words
    QSizeF sizeMm;
    std::unique_ptr<QGraphicsScene> scene;
    Figure();
    Figure(Figure&&) noexcept;
    Figure& operator=(Figure&&) noexcept;
    ~Figure();
};

// Box plots of the final RPD per configuration (Tukey's whiskers, every
// outlier, the mean, the number of runs under each box).
Figure rpdBoxPlot(const lab::PlotData& data, const PlotOptions& options);
// Median (and quartiles while a panel has at most four series) of the
// best-so-far RPD along the run; `byTime`: the external solvers by
// seconds, else the built-in configurations by options.x.
Figure convergencePlot(const lab::PlotData& data, const PlotOptions& options, bool byTime);
// The share of runs that reached C* along the run, the same way.
Figure runLengthPlot(const lab::PlotData& data, const PlotOptions& options, bool byTime);
// Demšar's critical difference diagram of the mean ranks.
Figure criticalDifferenceDiagram(const lab::PlotData& data, const PlotOptions& options);
// The ECDF of the final RPD of all runs per configuration.
Figure ecdfPlot(const lab::PlotData& data, const PlotOptions& options);

// Every figure the data has something for: rpd-boxplot, rpd-ecdf,
// convergence and run-length (built-in configurations), convergence-time
// and run-length-time (external solvers), critical-difference.
std::vector<Figure> allFigures(const lab::PlotData& data, const PlotOptions& options);

enum class Format { Png, Svg, Pdf };
const char* extension(Format f);
// Writes BASE.png / .svg / .pdf, each whole or not at all; PNG at `dpi`
// pixels per inch. Returns the paths written.
std::vector<std::string> writeFigure(const Figure& figure, const std::string& base, const std::vector<Format>& formats,
                                     int dpi);

}  // namespace learnsched::plots
