// learnsched-lab-plot: the figures of `learnsched-lab plot`, drawn with the
// toolkit on the offscreen platform. A program of its own beside
// learnsched-lab, which hands `plot` over to it with the same arguments, so
// that no other command loads the toolkit.
#include <QtWidgets/QApplication>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "lab/plot_data.h"
#include "lab/store.h"
#include "model/errors.h"
#include "model/files.h"
#include "ui/qt/plots/plots.h"

using namespace learnsched;
using namespace learnsched::lab;
using learnsched::lab::cli::Arguments;
using learnsched::lab::cli::usage;

namespace {

// Reads and checks every option before it opens the store, so a usage error is reported whatever
// the store holds. It then loads the plot data, starts Qt, and prints the path of each file
// written to standard output. Options not given keep the defaults of PlotOptions.
int cmdPlot(int argc, char** argv, const std::vector<std::string>& args)
{
    const Arguments p(args,
          {{"out"}, {"size"},
           {"font-size"}, {"format"}, {"dpi"},
           {"facet"}, {"y"}, {"x"}},
          2, 2);
    if (!p.isSet("out")) usage("plot: brak --out KATALOG");
    plots::PlotOptions opt;
    // A decimal number (a point as separator) within [lo, hi].
    auto number = [](const std::string& text, double lo, double hi, double& out) {
        // from_chars ignores the locale, so the separator is a point everywhere. The whole text
        // must be consumed: "12mm" stops at the m and is refused. "nan" parses but fails both
        // range comparisons.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size() && !text.empty() && out >= lo && out <= hi;
    };
    if (p.isSet("size")) {
        const std::string& v = p.value("size");
        const auto x = v.find('x');
        // "88x66" splits at the first x into 88 and 66. In "88x66x5" the second part is "66x5",
        // which number() refuses because of what follows the 66.
        if (x == std::string::npos || !number(v.substr(0, x), 20, 1000, opt.widthMm) ||
            !number(v.substr(x + 1), 20, 1000, opt.heightMm))
            usage("--size " + shownText(v) +
                  ": oczekiwano SZERxWYS w milimetrach, od 20 do 1000 każdy (np. 88x66)");
    }
    if (p.isSet("font-size")) {
        const std::string& v = p.value("font-size");
        if (!number(v, 4, 36, opt.fontPt))
            usage("--font-size " + shownText(v) + ": oczekiwano liczby punktów od 4 do 36");
    }
    std::vector<plots::Format> formats{plots::Format::Png, plots::Format::Svg, plots::Format::Pdf};
    if (p.isSet("format")) {
        formats.clear();
        const std::string& v = p.value("format");
        std::vector<std::string> names;
        // Cuts at every comma and keeps empty pieces, so "png,,pdf" or a trailing comma yields an
        // empty name, which the check below refuses.
        for (std::size_t start = 0;;) {
            const auto comma = v.find(',', start);
            names.push_back(v.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        for (const std::string& f : names) {
            const auto format = f == "png" ? std::optional(plots::Format::Png)
                                : f == "svg" ? std::optional(plots::Format::Svg)
                                : f == "pdf" ? std::optional(plots::Format::Pdf)
                                             : std::nullopt;
            // The dereference after this check relies on usage() not returning.
            if (!format)
                usage("--format " + shownText(v) + ": oczekiwano listy z png, svg i pdf (np. png,pdf)");
            // A repeated format is taken once, at its first place: "pdf,png,pdf" gives pdf, then
            // png.
            if (std::find(formats.begin(), formats.end(), *format) == formats.end()) formats.push_back(*format);
        }
    }
    const int dpi = p.intOption("dpi", 300);
    if (dpi < 50 || dpi > 2400) usage("--dpi: oczekiwano liczby od 50 do 2400");
    if (p.isSet("facet")) {
        const std::string& v = p.value("facet");
        if (v == "n") opt.facet = plots::Facet::ByN;
        else if (v == "none") opt.facet = plots::Facet::None;
        else usage("--facet " + shownText(v) + ": oczekiwano n albo none");
    }
    if (p.isSet("y")) {
        const std::string& v = p.value("y");
        if (v == "shared") opt.y = plots::YAxes::Shared;
        else if (v == "free") opt.y = plots::YAxes::Free;
        else usage("--y " + shownText(v) + ": oczekiwano shared albo free");
    }
    if (p.isSet("x")) {
        const std::string& v = p.value("x");
        if (v == "generations") opt.x = ProgressAxis::Generations;
        else if (v == "evaluations") opt.x = ProgressAxis::Evaluations;
        else usage("--x " + shownText(v) + ": oczekiwano generations albo evaluations");
    }
    const std::string dir = p.value("out");
    // Opened only for reading, and before the output folder is made, so a store that cannot be
    // read leaves no empty folder behind.
    const Store store(p.positional()[1], Store::Mode::Read);
    const PlotData data = plotData(store);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Error(shownText(dir) + ": nie można utworzyć katalogu: " + ec.message());
    // Drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable has to be set before it;
    // a value already in the environment is kept. QApplication holds argc by reference and may
    // remove arguments it knows from argv, which does no harm here because `args` was copied
    // earlier.
    QApplication app(argc, argv);
    for (const auto& figure : plots::allFigures(data, opt))
        for (const auto& f : plots::writeFigure(figure, dir + "/" + figure.name, formats, dpi)) std::cout << f << "\n";
    return 0;
}

}  // namespace

// Accepts only `plot`, as the first argument. The word stays in `args`, which is why cmdPlot
// expects two positional arguments and finds the store at index 1.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "plot") usage("learnsched-lab-plot rysuje tylko wykresy: plot WYNIKI.sqlite --out KATALOG ...");
    int rc = 0;
    try {
        rc = cmdPlot(argc, argv, args);
    } catch (const std::exception& e) {
        // Carries the name of the command the user typed, since learnsched-lab replaces itself
        // with this program.
        std::cerr << "learnsched-lab: " << e.what() << "\n";
        rc = 1;
    }
    return cli::exitCodeAfterFlush(rc);
}
