// The plots of a results store, drawn with Qt Charts on the offscreen
// platform: RPD box plots per configuration, the convergence band and the
// run-length curve, each as PNG and SVG.
#pragma once

#include <string>
#include <vector>

#include "lab/report.h"

namespace learnsched::lab {

// Writes rpd-boxplot, convergence and run-length (.png and .svg) into dir;
// returns the paths written.
std::vector<std::string> writePlots(const std::vector<PlotSeries>& series, const std::string& title,
                                    const std::string& dir);

}  // namespace learnsched::lab
