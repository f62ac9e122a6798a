/*
 * Draws three charts from the per-configuration series and stores each as a PNG and an SVG. Every
 * chart is built in a block of its own: curves or boxes are filled from the series while the
 * largest values are tracked, the axis ranges are set from those, and save() renders the finished
 * chart twice and appends the paths to one shared list. A series without data for a chart is left
 * out of it, yet the chart is still written. Qt needs a QApplication to exist before any of this
 * runs, and a failure ends the work with an Error, leaving files already written in place.
 */
#include "plot.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QBarCategoryAxis>
#include <QtCore/QBuffer>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgGenerator>
#include <QtWidgets/QGraphicsScene>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "model/errors.h"
#include "model/files.h"

namespace learnsched::lab {

namespace {

const QColor kPalette[] = {QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44), QColor(214, 39, 40),
                           QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(127, 127, 127),
                           QColor(188, 189, 34), QColor(23, 190, 207)};
// Wraps round after ten colours, so colour(12) is kPalette[2] again. Callers pass the position in
// the full series list, skipped entries included, which keeps a configuration's colour the same in
// the convergence and run-length charts.
QColor colour(std::size_t i) { return kPalette[i % (sizeof kPalette / sizeof kPalette[0])]; }

// Pixels of the PNG and, through the view box, user units of the SVG, so one scene layout fits
// both.
constexpr int kWidth = 1100, kHeight = 650;

// Lends the chart to a temporary scene and renders it into each format. Both images are encoded in
// memory first, so an encoding that fails puts no partial file at the target path, and a path
// joins `written` only once its file is stored.
void save(QChart* chart, const std::string& base, std::vector<std::string>& written)
{
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(0, 0, kWidth, kHeight);
    scene.setSceneRect(0, 0, kWidth, kHeight);
    {
        QImage img(kWidth, kHeight, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so it has to be filled before anything is
        // painted.
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        scene.render(&p);
        p.end();
        const std::string png = base + ".png";
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!img.save(&buffer, "PNG")) throw Error(png + ": nie można zapisać wykresu");
        writeFileAtomically(png, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        written.push_back(png);
    }
    {
        const std::string svg = base + ".svg";
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator gen;
        gen.setOutputDevice(&buffer);
        gen.setSize(QSize(kWidth, kHeight));
        gen.setViewBox(QRect(0, 0, kWidth, kHeight));
        gen.setTitle(chart->title());
        QPainter p;
        if (!p.begin(&gen)) throw Error(svg + ": nie można zapisać wykresu");
        scene.render(&p);
        // The generator emits its document to the buffer when painting ends, so `bytes` is
        // complete only after this call.
        p.end();
        writeFileAtomically(svg, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        written.push_back(svg);
    }
    // Takes the chart back before the scene is destroyed: a scene deletes the items it still
    // holds, and the caller's unique_ptr deletes this chart as well.
    scene.removeItem(chart);
}

// Returns a chart without a parent; the caller has to own it.
QChart* newChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    // save() renders once, straight away, so an animated chart could be caught before its final
    // state.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setBackgroundBrush(Qt::white);
    return chart;
}

}  // namespace

std::vector<std::string> writePlots(const std::vector<PlotSeries>& series, const std::string& title,
                                    const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A folder that already exists is no error here; files of the same names in it are replaced.
    if (ec) throw Error(dir + ": nie można utworzyć katalogu: " + ec.message());
    std::vector<std::string> written;
    const QString t = QString::fromStdString(title);

    // RPD box plots: whiskers at the extremes within 1.5 IQR, as usual.
    {
        std::unique_ptr<QChart> chart(newChart(t + QStringLiteral(" — RPD najlepszego osobnika AG [%]")));
        auto* box = new QBoxPlotSeries;
        box->setName(QStringLiteral("RPD AG"));
        box->setBrush(QColor(31, 119, 180, 120));
        QStringList cats;
        QString axisNames;
        // Starting both at 0 keeps the zero line, a run that matches the optimum, on the axis
        // whatever the data.
        double hi = 0, lo = 0;
        for (const auto& s : series) {
            if (s.gaRpd.empty()) continue;
            const double q1 = quantile(s.gaRpd, 0.25), q3 = quantile(s.gaRpd, 0.75);
            // With quartiles 2 and 4 the fence is 3, so whiskers may reach values from -1 to 7: a
            // run at 6.5 extends the upper one, a run at 9 does not. Starting from the quartiles
            // keeps the whiskers from ending inside the box. Values beyond the fence are not drawn
            // and do not stretch the axis.
            const double fence = 1.5 * (q3 - q1);
            double wlo = q1, whi = q3;
            for (double x : s.gaRpd) {
                if (x >= q1 - fence) wlo = std::min(wlo, x);
                if (x <= q3 + fence) whi = std::max(whi, x);
            }
            auto* set = new QBoxSet(wlo, q1, quantile(s.gaRpd, 0.5), q3, whi, QString::fromStdString(s.label));
            box->append(set);
            // Under the box: the id and the values, the names go into the
            // axis title ("c3 1000/200/10", "los/prodzicielska/pmutacji").
            const QString label = QString::fromStdString(s.label);
            // Splits a label such as "c3: los 1000, prodzicielska 200" after its first ": " and
            // then at each ", ". The first word of a piece is the name (los), the rest its value
            // (1000). A label without ": " leaves both lists empty, and the box is then marked
            // with the configuration id alone.
            const auto colon = label.indexOf(QStringLiteral(": "));
            QStringList values, names;
            if (colon >= 0)
                for (const QString& part : label.mid(colon + 2).split(QStringLiteral(", "))) {
                    names << part.section(QLatin1Char(' '), 0, 0);
                    values << part.section(QLatin1Char(' '), 1);
                }
            cats << (values.isEmpty() ? QString::fromStdString(s.config)
                                      : QString::fromStdString(s.config) + QLatin1Char(' ') + values.join(QLatin1Char('/')));
            if (!names.isEmpty()) axisNames = names.join(QLatin1Char('/'));
            hi = std::max(hi, whi);
            lo = std::min(lo, wlo);
        }
        chart->addSeries(box);
        auto* ax = new QBarCategoryAxis;
        ax->append(cats);
        ax->setTitleText(axisNames.isEmpty() ? QStringLiteral("konfiguracja")
                                              : QStringLiteral("konfiguracja (") + axisNames + QLatin1Char(')'));
        QFont small = ax->labelsFont();
        small.setPixelSize(10);
        ax->setLabelsFont(small);
        auto* ay = new QValueAxis;
        // Leaves 5% of headroom, so a top of 20 gives 21. If every whisker is 0 the range becomes
        // 0 to 1, since an axis needs some extent.
        ay->setRange(lo, hi > lo ? hi * 1.05 : lo + 1);
        ay->setTitleText(QStringLiteral("RPD [%]"));
        // The axes and the series must both be in the chart before attachAxis can link them.
        chart->addAxis(ax, Qt::AlignBottom);
        chart->addAxis(ay, Qt::AlignLeft);
        box->attachAxis(ax);
        box->attachAxis(ay);
        chart->legend()->hide();
        save(chart.get(), dir + "/rpd-boxplot", written);
    }

    // The convergence band: median and quartiles over the runs of the best
    // Cmax's RPD, per generation.
    {
        std::unique_ptr<QChart> chart(newChart(t + QStringLiteral(" — zbieżność: RPD najlepszego osobnika (mediana, kwartyle)")));
        auto* ax = new QValueAxis;
        auto* ay = new QValueAxis;
        ax->setTitleText(QStringLiteral("pokolenie"));
        ay->setTitleText(QStringLiteral("RPD [%]"));
        ax->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(ax, Qt::AlignBottom);
        chart->addAxis(ay, Qt::AlignLeft);
        double hi = 0;
        int gens = 1;
        for (std::size_t i = 0; i < series.size(); ++i) {
            const auto& s = series[i];
            if (s.median.empty()) continue;
            auto* upper = new QLineSeries;
            auto* lower = new QLineSeries;
            auto* mid = new QLineSeries;
            // Runs over the median's length, so q1 and q3 must have at least as many entries. The
            // index is the generation drawn on the x axis.
            for (std::size_t g = 0; g < s.median.size(); ++g) {
                upper->append(static_cast<double>(g), s.q3[g]);
                lower->append(static_cast<double>(g), s.q1[g]);
                mid->append(static_cast<double>(g), s.median[g]);
                hi = std::max(hi, s.q3[g]);
            }
            // The last index, not the count: 101 medians cover generations 0 to 100. Starting from
            // 1 keeps the axis from collapsing when there is a single point.
            gens = std::max(gens, static_cast<int>(s.median.size()) - 1);
            auto* band = new QAreaSeries(upper, lower);
            // The area series draws its bounds but does not own them.
            upper->setParent(band);
            lower->setParent(band);
            QColor c = colour(i);
            QColor fill = c;
            // Mostly transparent, so that overlapping bands show through each other.
            fill.setAlpha(50);
            band->setBrush(fill);
            band->setPen(Qt::NoPen);
            band->setName(QString::fromStdString(s.label) + QStringLiteral(" kwartyle"));
            mid->setName(QString::fromStdString(s.label));
            QPen pen(c);
            pen.setWidthF(2);
            mid->setPen(pen);
            chart->addSeries(band);
            chart->addSeries(mid);
            band->attachAxis(ax);
            band->attachAxis(ay);
            mid->attachAxis(ax);
            mid->attachAxis(ay);
            // Only the median line keeps its legend entry, one per configuration. The band's
            // markers exist once it has been added to the chart, hence the place of this loop.
            for (auto* m : chart->legend()->markers(band)) m->setVisible(false);
        }
        ax->setRange(0, gens);
        // One tick per generation up to ten (4 generations give 5 ticks), then ten equal steps
        // (100 generations give a tick every 10). As gens is at least 1, there are two ticks or
        // more.
        ax->setTickCount(std::min(gens, 10) + 1);
        ay->setRange(0, hi > 0 ? hi * 1.05 : 1);
        save(chart.get(), dir + "/convergence", written);
    }

    // The run-length curve: the share of runs whose best has reached C* by
    // generation g.
    {
        std::unique_ptr<QChart> chart(newChart(t + QStringLiteral(" — udział przebiegów, które osiągnęły C* do pokolenia g")));
        auto* ax = new QValueAxis;
        auto* ay = new QValueAxis;
        ax->setTitleText(QStringLiteral("pokolenie g"));
        ay->setTitleText(QStringLiteral("udział przebiegów"));
        ax->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(ax, Qt::AlignBottom);
        chart->addAxis(ay, Qt::AlignLeft);
        int gens = 1;
        for (std::size_t i = 0; i < series.size(); ++i) {
            const auto& s = series[i];
            if (s.reached.empty()) continue;
            auto* line = new QLineSeries;
            for (std::size_t g = 0; g < s.reached.size(); ++g) {
                // A step curve: the share holds until the next generation.
                if (g > 0) line->append(static_cast<double>(g), s.reached[g - 1]);
                // Shares 0, 0.5, 0.8 become the points (0,0), (1,0), (1,0.5), (2,0.5), (2,0.8):
                // flat up to each generation, then a vertical rise.
                line->append(static_cast<double>(g), s.reached[g]);
            }
            gens = std::max(gens, static_cast<int>(s.reached.size()) - 1);
            line->setName(QString::fromStdString(s.label));
            QPen pen(colour(i));
            pen.setWidthF(2);
            line->setPen(pen);
            chart->addSeries(line);
            line->attachAxis(ax);
            line->attachAxis(ay);
        }
        ax->setRange(0, gens);
        ax->setTickCount(std::min(gens, 10) + 1);
        // Up to the largest share reached, so that small shares stay legible.
        double top = 0;
        for (const auto& s : series)
            for (double x : s.reached) top = std::max(top, x);
        // A top share of 0.4 gives 0.46; 0.9 would give 1.035 and is cut to 1, as no share is
        // larger. With no run at C* the axis still spans 0.05.
        ay->setRange(0, std::clamp(top * 1.15, 0.05, 1.0));
        save(chart.get(), dir + "/run-length", written);
    }
    // PNG before SVG for each chart, in the order the charts were drawn.
    return written;
}

}  // namespace learnsched::lab
