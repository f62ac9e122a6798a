/*
 * Shows the results of the last run and enumeration in two separate windows, a line chart over the
 * generations and a Gantt chart of schedules, and saves either as a PNG or SVG picture.
 * ChartWindows creates each window on first demand, gives it data taken from the main window's
 * form and refreshes it when a command has ended. A window turns the data into series or rows for
 * the widget it registered with setPicture(), the same widget saveAs() later renders. GanttView
 * places its bars, ticks, labels and hover texts through one cached scale, so whatever changes
 * that scale has to reset it.
 */
#include "ui/qt/chart_windows.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLayout>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSaveFile>
#include <QScrollArea>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "model/number_text.h"
#include "model/power.h"
#include "ui/qt/main_window.h"
#include "ui/qt/text.h"

namespace learnsched::qt {

namespace {

// The folder of the last picture saved, for the next "Zapisz jako…".
QString& lastFolder()
{
    // Created empty at the first call and shared by every dialog openSaveAsDialog() opens; it
    // lasts until the program ends and is not stored anywhere.
    static QString folder;
    return folder;
}

// A step of 1, 2 or 5 times a power of ten that divides the span into
// about `parts` intervals.
double niceStep(double span, int parts)
{
    // Written as a negated comparison so that NaN is caught together with zero and negative spans;
    // log10() below needs a positive, finite number.
    if (!(span > 0) || !std::isfinite(span)) return 1;
    const double raw = span / parts;
    // A span of 37 in 10 parts gives raw 3.7, power 1 and f 3.7, which falls under 7.5 and yields
    // a step of 5. The result may therefore give fewer or more intervals than asked for.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * power;
}

// One colour per job, the same in every row, so that a job can be followed
// from schedule to schedule.
QColor jobColour(int job)
{
    // 137 shares no factor with 360, so hues repeat only after 360 jobs, and neighbouring numbers
    // land far apart: job 1 gets hue 137, job 2 gets 274. Saturation and brightness vary as well,
    // to separate hues that come close.
    return QColor::fromHsv((job * 137) % 360, 85 + (job % 3) * 25, 245 - (job % 2) * 25);
}

}  // namespace

// Each path that returns false has first written a message for the user into *error, which is left
// untouched on success. The pointer is not checked, so callers must pass a real string.
bool saveWidgetPicture(QWidget* widget, const QString& path, QString* error)
{
    // Lower-cased so that "A.PNG" is accepted. A name without a dot has an empty suffix and is
    // refused before any file is opened.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg")) {
        *error = QStringLiteral("Nieznany rodzaj pliku „%1”: wybierz obraz .png albo .svg.").arg(path);
        return false;
    }
    // QSaveFile writes to a temporary file and puts it at the path only in commit(), so a picture
    // already there survives a failure halfway.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Nie można zapisać pliku „%1”: %2.").arg(path, file.errorString());
        return false;
    }
    bool drawn = false;
    if (suffix == QStringLiteral("png")) {
        drawn = widget->grab().save(&file, "PNG");
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        // The size and the view box are both the widget's size, so one SVG unit is one widget
        // pixel. The resolution is the screen's, or fonts given in points would come out at
        // another size than the layout was measured with.
        svg.setSize(widget->size());
        svg.setViewBox(QRect(QPoint(0, 0), widget->size()));
        svg.setResolution(widget->logicalDpiX());
        svg.setTitle(widget->window()->windowTitle());
        svg.setDescription(QStringLiteral("learnsched"));
        QPainter painter;
        if (painter.begin(&svg)) {
            widget->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            // The generator finishes its document when painting ends, so end() has to come before
            // commit() below, and its result counts as part of the drawing's success.
            drawn = painter.end();
        }
    }
    if (!drawn) {
        file.cancelWriting();
        *error = QStringLiteral("Nie można zapisać pliku „%1”: %2.")
                     .arg(path, file.error() != QFileDevice::NoError ? file.errorString()
                                                                      : QStringLiteral("nie udało się narysować obrazu"));
        return false;
    }
    // Buffered data may fail to reach the disk only here, so a picture counts as saved only once
    // commit() has succeeded.
    if (!file.commit()) {
        *error = QStringLiteral("Nie można zapisać pliku „%1”: %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Pure geometry: all rectangles are in the same global coordinates, and both sizes and the result
// include the window frame. The caller takes the frame off again before resizing.
QRect placeBeside(const QRect& main, const QRect& keepClear, QSize size, QSize minimum, const QRect& screen,
                  const std::vector<QRect>& others)
{
    constexpr int kGap = 8;
    // The order matters: the size is cut to the screen first, then the minimum to that size. A
    // minimum larger than the size would fail the fit test below on every side.
    size = size.boundedTo(screen.size());
    minimum = minimum.boundedTo(size);
    // One past the last pixel, unlike QRect::right(), which is the last pixel itself; hence the "-
    // 1" where the rooms are built from corner points.
    const int screenRight = screen.left() + screen.width(), screenBottom = screen.top() + screen.height();
    const int mainRight = main.left() + main.width(), mainBottom = main.top() + main.height();
    // Moves a window the shortest way into the area. The inner max() keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow; a window larger than the area
    // then starts at its left or top edge.
    auto within = [](QPoint at, const QSize& size, const QRect& area) {
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.left() + area.width() - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.top() + area.height() - size.height())));
        return QRect(at, size);
    };
    // The shared area in pixels, widened before the multiplication so that the product is not
    // computed in int.
    auto covered = [](const QRect& a, const QRect& b) {
        const QRect both = a.intersected(b);
        return both.isEmpty() ? 0LL : static_cast<long long>(both.width()) * both.height();
    };
    // The free room right of the main window, left of it, below and above,
    // and where a window of a size would like to stand on each side: level
    // with the main window's top, or in line with its left edge.
    const QRect rooms[] = {
        QRect(QPoint(mainRight + kGap, screen.top()), QPoint(screenRight - 1, screenBottom - 1)),
        QRect(QPoint(screen.left(), screen.top()), QPoint(main.left() - kGap - 1, screenBottom - 1)),
        QRect(QPoint(screen.left(), mainBottom + kGap), QPoint(screenRight - 1, screenBottom - 1)),
        QRect(QPoint(screen.left(), screen.top()), QPoint(screenRight - 1, main.top() - kGap - 1)),
    };
    // The side numbers must match the order of rooms[]. Left and above depend on the window's own
    // size, since its far edge has to stop 8 pixels short of the main window.
    auto wanted = [&](int side, const QSize& s) {
        switch (side) {
        case 0: return QPoint(mainRight + kGap, main.top());
        case 1: return QPoint(main.left() - kGap - s.width(), main.top());
        case 2: return QPoint(main.left(), mainBottom + kGap);
        default: return QPoint(main.left(), main.top() - kGap - s.height());
        }
    };
    // Where the screen is too small to keep clear of the main window, its
    // title and menu bar at least stay in sight.
    auto underTheMenu = [&](QRect place) {
        // A place that leaves the title and menu bar alone is kept as it is. Otherwise it is moved
        // down first and shortened second, because moveTop() keeps the height and would push the
        // bottom off the screen.
        if (!place.intersects(keepClear)) return place;
        const int top = keepClear.top() + keepClear.height();
        place.moveTop(top);
        place.setHeight(std::min(place.height(), screenBottom - top));
        return place;
    };
    // The first side where the window fits, whole if it can, made smaller
    // down to its smallest size if it must, clear of the other windows if
    // it can; where it fits nowhere, the place that covers least of the
    // main window.
    QRect best;
    // Compared from left to right: area covered of the main window, area covered of other windows,
    // then whether the size was reduced. So (0, 0, true) beats (0, 100, false): a smaller window
    // in the clear is preferred to a whole one over another chart.
    std::tuple<long long, long long, bool> bestScore;
    for (int side = 0; side < 4; ++side) {
        // A main window at the screen's edge leaves a room of negative width or height; isValid()
        // rejects it before the fitted size is used.
        const QRect& room = rooms[side];
        const QSize fit = size.boundedTo(room.size());
        const QRect place = room.isValid() && fit.width() >= minimum.width() && fit.height() >= minimum.height()
                                ? within(wanted(side, fit), fit, room)
                                : underTheMenu(within(wanted(side, size), size, screen));
        long long onOthers = 0;
        for (const QRect& other : others) onOthers += covered(place, other);
        const std::tuple<long long, long long, bool> score{covered(place, main), onOthers, place.size() != size};
        // Strictly less, so with equal scores the earlier side stays: right, then left, below,
        // above. The null test lets the first side in, whatever its score.
        if (best.isNull() || score < bestScore) {
            best = place;
            bestScore = score;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// The frame of both windows.

ChartWindow::ChartWindow(const QString& title, QWidget* parent) : QMainWindow(parent, Qt::Window)
{
    setWindowTitle(title);
    // Closing only hides the window. ChartWindows keeps its pointer and shows the same window
    // again with its size and place.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The application ends when the main window closes, whatever charts
    // are still open.
    setAttribute(Qt::WA_QuitOnClose, false);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Plik"));
    save_ = file->addAction(QStringLiteral("Zapisz jako…"));
    save_->setObjectName(QStringLiteral("zapiszJako"));
    // Ctrl+S saves the instance in the main window; the pictures are
    // exported.
    save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(save_, &QAction::triggered, this, &ChartWindow::askForFile);
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("Zamknij"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
}

// Hands the widget to the window, which owns it from here on, and remembers it as what saveAs()
// renders. Constructors must call this before anything can be saved.
void ChartWindow::setPicture(QWidget* picture)
{
    picture_ = picture;
    setCentralWidget(picture);
}

void ChartWindow::askForFile()
{
    // The window title serves as the key here: any title but "Harmonogram" suggests
    // "przebieg-ewolucji.png", so a renamed or new window needs a change here too.
    const QString base = windowTitle() == QStringLiteral("Harmonogram") ? QStringLiteral("harmonogram")
                                                                        : QStringLiteral("przebieg-ewolucji");
    // The result of saveAs() can be dropped because it reports a failure in a box itself.
    // Capturing this relies on the window being the dialog's parent and the receiver of its
    // signal.
    openSaveAsDialog(this, QStringLiteral("Obraz PNG (*.png);;Grafika SVG (*.svg)"), base + QStringLiteral(".png"),
                     [this](const QString& path) { saveAs(path); });
}

// Returns as soon as the dialog is up. The callback runs later, and only if a file is chosen;
// cancelling calls nothing.
void openSaveAsDialog(QWidget* parent, const QString& filters, const QString& fileName,
                      std::function<void(const QString&)> save)
{
    // Window-modal and opened, not executed: the main window goes on
    // working while the dialog is up.
    auto* dialog = new QFileDialog(parent, QStringLiteral("Zapisz jako"), lastFolder(), filters);
    dialog->setObjectName(QStringLiteral("zapiszJakoDialog"));
    // Nobody keeps a pointer to the dialog, so it has to delete itself when closed; otherwise each
    // export would leave one behind until the parent goes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Covers the case where the filter is never touched, since filterSelected has not been sent
    // then: "harmonogram.png" makes "png" the suffix for a bare name.
    dialog->setDefaultSuffix(QFileInfo(fileName).suffix());
    dialog->selectFile(fileName);
    // A name without a suffix gets the chosen filter's: "(*.svg)" gives "svg".
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        // In "Grafika SVG (*.svg)" the bracket is at 12, so from is 15, to is 18 and the three
        // characters between are "svg". A filter without "(*." gives -1 + 3 = 2, which the test
        // for at least 3 rejects.
        const qsizetype from = filter.indexOf(QStringLiteral("(*.")) + 3, to = filter.indexOf(QLatin1Char(')'), from);
        if (from >= 3 && to > from) dialog->setDefaultSuffix(filter.mid(from, to - from));
    });
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [save = std::move(save)](const QString& path) {
        // Remembered before saving, so the folder is kept even when the save itself fails.
        lastFolder() = QFileInfo(path).absolutePath();
        save(path);
    });
    dialog->open();
}

// On failure the box is opened without waiting, so false is returned while the message is still on
// the screen.
bool ChartWindow::saveAs(const QString& path)
{
    QString error;
    if (saveWidgetPicture(picture_, path, &error)) return true;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), error, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return false;
}

// ---------------------------------------------------------------------------
// "Przebieg ewolucji"

EvolutionWindow::EvolutionWindow(QWidget* parent)
    : ChartWindow(QStringLiteral("Przebieg ewolucji"), parent),
      chart_(new QChart),
      best_(new QLineSeries),
      mean_(new QLineSeries),
      worst_(new QLineSeries),
      optimum_(new QLineSeries),
      x_(new QValueAxis),
      y_(new QValueAxis)
{
    setObjectName(QStringLiteral("PrzebiegEwolucji"));
    best_->setName(QStringLiteral("najlepszy"));
    mean_->setName(QStringLiteral("średni"));
    worst_->setName(QStringLiteral("najgorszy"));
    optimum_->setName(QStringLiteral("optimum (przegląd zupełny)"));
    best_->setPen(QPen(QColor(0, 0x80, 0), 2));
    mean_->setPen(QPen(QColor(0x20, 0x50, 0xc0), 2));
    worst_->setPen(QPen(QColor(0xc0, 0x30, 0x20), 2));
    QPen dashed(Qt::black, 1.5, Qt::DashLine);
    optimum_->setPen(dashed);
    // A line through a single point draws nothing; the markers make a run with one generation
    // visible. The optimum has two points whenever it is shown and needs none.
    for (QLineSeries* s : {best_, mean_, worst_}) s->setPointsVisible(true);

    x_->setTitleText(QStringLiteral("Pokolenie"));
    x_->setLabelFormat(QStringLiteral("%d"));
    y_->setTitleText(QStringLiteral("Cmax (suma czasów wykonania)"));
    chart_->addAxis(x_, Qt::AlignBottom);
    chart_->addAxis(y_, Qt::AlignLeft);
    // A series can be attached to an axis only once it is in the chart, so adding comes first. The
    // chart then owns series and axes. Later series lie on top, which keeps the best values and
    // the optimum visible where lines meet.
    for (QLineSeries* s : {worst_, mean_, best_, optimum_}) {
        chart_->addSeries(s);
        s->attachAxis(x_);
        s->attachAxis(y_);
    }
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setAnimationOptions(QChart::NoAnimation);

    view_ = new QChartView(chart_);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(480, 320);
    setPicture(view_);
    resize(820, 560);
    // Brings the chart into its empty state, so title, ranges and the hidden optimum are set up in
    // one place and not repeated in the constructor.
    setResults(ChartResults{});
    // Wider axis numbers or a new window size change the plot area, and with it the room for the
    // titles, so the check has to run again each time.
    connect(chart_, &QChart::plotAreaChanged, this, &EvolutionWindow::keepAxisTitlesWhole);
    // Laid out once at the smallest size, so that the limit holds before
    // the user first makes the window small.
    chart_->resize(view_->minimumSize());
    keepAxisTitlesWhole();
}

void EvolutionWindow::keepAxisTitlesWhole()
{
    // The chart shortens an axis title that is longer than the plot beside
    // it: the view does not get smaller than keeps both titles whole.
    const QRectF plot = chart_->plotArea();
    // Before the first layout there is no plot to measure, and any title would seem too long.
    if (plot.isEmpty()) return;
    auto length = [](const QValueAxis* axis) {
        return QFontMetricsF(axis->titleFont()).horizontalAdvance(axis->titleText()) + 8;
    };
    // The vertical title runs along the plot's height, the horizontal one along its width. If the
    // y title needs 300 pixels and the plot is 280 tall in a chart of 320, the minimum height
    // becomes 340.
    const int taller = static_cast<int>(std::ceil(length(y_) - plot.height()));
    const int wider = static_cast<int>(std::ceil(length(x_) - plot.width()));
    if (taller <= 0 && wider <= 0) return;
    const QSize size = chart_->size().toSize();
    // The minimum only grows. Raising it can resize the chart and bring this method back through
    // plotAreaChanged; that ends once neither title lacks room.
    view_->setMinimumSize(std::max(view_->minimumWidth(), size.width() + std::max(0, wider)),
                          std::max(view_->minimumHeight(), size.height() + std::max(0, taller)));
}

void EvolutionWindow::setResults(const ChartResults& results)
{
    series_ = evolutionSeries(results);
    auto fill = [](QLineSeries* line, const std::vector<EvolutionSeries::Point>& points) {
        QList<QPointF> list;
        list.reserve(static_cast<qsizetype>(points.size()));
        for (const auto& p : points) list.append(QPointF(p.generation, p.value));
        // Replaces all points in one step, so the chart is not updated point by point and nothing
        // of an earlier run remains.
        line->replace(list);
    };
    fill(best_, series_.best);
    fill(mean_, series_.mean);
    fill(worst_, series_.worst);

    // The lines have been filled from the empty series above and are thus already cleared; what
    // remains is to hide the optimum and show a neutral range with a hint as the title.
    if (series_.empty()) {
        optimum_->clear();
        optimum_->setVisible(false);
        chart_->setTitle(QStringLiteral("Brak przebiegu: uruchom „Oblicz” w „Parametry ewolucji”."));
        x_->setRange(0, 1);
        x_->setTickCount(2);
        y_->setRange(0, 1);
        return;
    }
    chart_->setTitle(QStringLiteral("Cmax populacji w kolejnych pokoleniach"));

    // Relies on best having a point whenever series_.empty() is false, as back() must not be
    // called on an empty vector. At least 1, or a run holding only generation 0 would give an axis
    // of no length.
    const double last = std::max(1.0, series_.best.back().generation);
    double low = INFINITY, high = -INFINITY;
    for (const auto* s : {&series_.best, &series_.mean, &series_.worst}) {
        for (const auto& p : *s) {
            // One infinite value would stretch the range to infinity, and a NaN has no place in
            // it.
            if (!std::isfinite(p.value)) continue;
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
    }
    if (series_.optimum && std::isfinite(*series_.optimum)) {
        // Two points at the same height draw a level line over the whole width. The value joins
        // the range below, so the line cannot lie outside the plot.
        optimum_->replace(QList<QPointF>{{0.0, *series_.optimum}, {last, *series_.optimum}});
        optimum_->setVisible(true);
        low = std::min(low, *series_.optimum);
        high = std::max(high, *series_.optimum);
    } else {
        optimum_->clear();
        optimum_->setVisible(false);
    }
    // Without a single finite value low is still above high, and the axis falls back to 0 to 1.
    if (!(low <= high)) low = 0, high = 1;
    // Values from 100 to 140 get 2 on each side. A flat line at 500 gets 5 and one at 0 gets 1,
    // since five percent of no span would leave the axis without height.
    const double pad = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.01);
    y_->setRange(low - pad, high + pad);
    y_->applyNiceNumbers();

    x_->setRange(0, last);
    // Ticks are counted from 0 in steps instead of dividing the range evenly, so they fall on
    // whole generations: 37 generations give 0, 5 and so on to 35. For 4 generations niceStep()
    // returns 0.5, raised to 1 because "%d" would print numbers twice.
    x_->setTickType(QValueAxis::TicksDynamic);
    x_->setTickAnchor(0);
    x_->setTickInterval(std::max(1.0, niceStep(last, 10)));
}

// ---------------------------------------------------------------------------
// "Harmonogram"

namespace {
// Captions fill the left 230 pixels and the plot starts after them. The 50 pixels of the axis hold
// what paintEvent() and axisTitleRect() place by fixed offsets: marks down to 4, numbers from 5 to
// 21, the title from 24 to 44.
constexpr int kCaptionWidth = 230;
constexpr int kTopMargin = 12;
constexpr int kRightMargin = 24;
constexpr int kRowHeight = 58;
constexpr int kBarHeight = 34;
constexpr int kAxisHeight = 50;
const QString kTimeAxisTitle = QStringLiteral("Czas (suma czasów wykonania zadań)");
}  // namespace

GanttView::GanttView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Gantt"));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void GanttView::setNumberFormat(NumberFormat format)
{
    format_ = format;
    // The format changes how wide the tick numbers are, and scale() picks the step by that width.
    scale_.reset();
    update();
}

void GanttView::setRows(std::vector<GanttRow> rows)
{
    rows_ = std::move(rows);
    scale_.reset();
    // The size hints depend on the number of rows, so the layout must ask for them again.
    updateGeometry();
    update();
}

QSize GanttView::sizeHint() const
{
    // Counts at least one row, which leaves room for the text shown when there are none. Two rows
    // make 12 + 2 * 58 + 50 = 178 pixels.
    const int rows = std::max<int>(1, static_cast<int>(rows_.size()));
    return {960, kTopMargin + rows * kRowHeight + kAxisHeight};
}

QSize GanttView::minimumSizeHint() const
{
    // Room for the time axis's title under the plot, whatever the font.
    const int title = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(kTimeAxisTitle)));
    // The full hinted height is also the minimum, so rows are not squeezed; paintEvent() uses
    // fixed row heights and would be cut off below.
    return {kCaptionWidth + std::max(240, title + 8) + kRightMargin, sizeHint().height()};
}

GanttView::Scale GanttView::scale() const
{
    // New rows, another format or another font reset the cache; a new width is noticed here by
    // comparison, so resizing needs no handler. Every bar and tick asks for the scale, which makes
    // the cache worth keeping.
    if (scale_ && scaleWidth_ == width()) return *scale_;
    Scale s;
    // Starting low at 0 keeps time zero on the axis; it goes lower only where a bar reaches a
    // negative time.
    double low = 0, high = -INFINITY;
    for (const GanttRow& row : rows_) {
        for (const GanttBar& bar : row.bars) {
            for (double t : {static_cast<double>(bar.start), static_cast<double>(bar.end)}) {
                if (!std::isfinite(t)) continue;
                low = std::min(low, t);
                high = std::max(high, t);
            }
        }
    }
    // Applies when there are no finite times or none above low, and avoids an axis of no length.
    if (!(high > low)) high = low + 1;
    s.left = kCaptionWidth;
    // Keeps the plot at least 10 pixels wide, however narrow the widget is, so the spacing below
    // stays positive.
    s.right = std::max<double>(s.left + 10, width() - kRightMargin);
    // Ten ticks at most, and no more than their numbers leave room for.
    const QFontMetricsF metrics(labelFont());
    // Times from 0 to 37 in 10 parts give step 5 and an axis to 40. On a 700 pixel plot ticks then
    // stand 87.5 apart; with numbers 80 wide, 92 are needed, so fewer parts are tried until 4 give
    // step 10 and 175 pixels. One part is accepted whatever its width, which ends the loop.
    for (int parts = 10;; --parts) {
        s.step = niceStep(high - low, parts);
        s.from = std::floor(low / s.step) * s.step;
        s.to = std::ceil(high / s.step) * s.step;
        double widest = 0;
        for (int k = 0; s.from + k * s.step <= s.to + s.step / 2; ++k)
            widest = std::max(widest, metrics.horizontalAdvance(tickText(s.from + k * s.step, s.step)));
        if (parts == 1 || (s.right - s.left) * s.step / (s.to - s.from) >= widest + 12) break;
    }
    scaleWidth_ = width();
    scale_ = s;
    return s;
}

std::vector<GanttView::Tick> GanttView::ticks() const
{
    const Scale s = scale();
    std::vector<Tick> ticks;
    // Must run exactly as the loop in scale() that measured the numbers. The extra half step keeps
    // rounding from losing the last tick, and multiplying by k avoids adding up errors.
    for (int k = 0; s.from + k * s.step <= s.to + s.step / 2; ++k) {
        const double t = s.from + k * s.step;
        ticks.push_back({s.x(t), tickText(t, s.step)});
    }
    return ticks;
}

QString GanttView::tickText(double t, double step) const
{
    // Rounding can leave a tiny remainder where the tick should be zero; it is set to exactly 0 so
    // that no such remainder or minus sign gets printed.
    const long double tick = std::abs(t) < step * 1e-9 ? 0.0L : static_cast<long double>(t);
    return q(numberText(tick, format_));
}

QRectF GanttView::axisTitleRect() const
{
    const Scale s = scale();
    const double plotBottom = kTopMargin + static_cast<double>(rows_.size()) * kRowHeight;
    return QRectF(s.left, plotBottom + 24, s.right - s.left, 20);
}

QString GanttView::axisTitle() const { return kTimeAxisTitle; }

QRectF GanttView::rowBand(int row) const
{
    // Spans the caption as well as the plot. The row is not checked here; callers stay within
    // rows_.
    return QRectF(0, kTopMargin + row * kRowHeight, width(), kRowHeight);
}

QRectF GanttView::barRect(int row, int bar) const
{
    // An empty rectangle stands for "no such bar": a wrong index or a time that is not finite.
    // Drawing, hovering and labels all depend on that meaning.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const std::vector<GanttBar>& bars = rows_[row].bars;
    if (bar < 0 || bar >= static_cast<int>(bars.size())) return {};
    const GanttBar& b = bars[bar];
    if (!std::isfinite(b.start) || !std::isfinite(b.end)) return {};
    const Scale s = scale();
    double x0 = s.x(b.start), x1 = s.x(b.end);
    // A negative time ends before it starts, so the edges are swapped to keep the width positive.
    // A bar of no length still gets one pixel, so that it can be seen and pointed at.
    if (x1 < x0) std::swap(x0, x1);
    if (x1 - x0 < 1) x1 = x0 + 1;
    const QRectF band = rowBand(row);
    return QRectF(x0, band.center().y() - kBarHeight / 2.0, x1 - x0, kBarHeight);
}

QString GanttView::toolTipAt(const QPoint& at) const
{
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        if (!rowBand(r).contains(at)) continue;
        // The bar on top where bars overlap: the last one drawn.
        const std::vector<int> order = drawingOrder(r);
        for (auto i = order.rbegin(); i != order.rend(); ++i) {
            if (barRect(r, *i).contains(at)) return q(ganttBarText(rows_[r].bars[*i], format_));
        }
    }
    // Reached over captions, gaps and the axis; event() takes the empty text as a sign to hide the
    // tooltip.
    return {};
}

std::vector<int> GanttView::drawingOrder(int row) const
{
    // A negative time runs back over the bars before it: those bars are
    // drawn last, hatched over a see-through fill, so that both show.
    std::vector<int> order;
    const std::vector<GanttBar>& bars = rows_[row].bars;
    // Two passes keep the order within each group: times 5, -2, 4 give the indices 0, 2, 1.
    // toolTipAt() walks the result backwards, so a change here also changes which bar the pointer
    // finds.
    for (const bool negatives : {false, true}) {
        for (int i = 0; i < static_cast<int>(bars.size()); ++i)
            if ((bars[i].processingTime < 0) == negatives) order.push_back(i);
    }
    return order;
}

QFont GanttView::labelFont() const
{
    // Tick numbers and job numbers are measured and painted with this one font; using another in
    // either place would let texts overlap or be cut.
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.9);
    return small;
}

QRectF GanttView::labelRect(int row, int bar) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const std::vector<GanttBar>& bars = rows_[row].bars;
    // The negated test leaves out zero, negative and NaN times alike, so a hatched bar carries no
    // number.
    if (bar < 0 || bar >= static_cast<int>(bars.size()) || !(bars[bar].processingTime > 0)) return {};
    const QRectF box = barRect(row, bar);
    const QFontMetricsF metrics(labelFont());
    const QSizeF size(metrics.horizontalAdvance(QString::number(bars[bar].job)) + 4, metrics.height());
    if (box.isEmpty() || size.width() > box.width() || size.height() > box.height()) return {};
    QRectF label(QPointF(), size);
    label.moveCenter(box.center());
    // Bars overlap where a time is negative: a number another bar covers
    // is left out, so that no two numbers ever run into each other. The
    // hover text still names the job.
    for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
        // Bars without a place have an empty rectangle, which intersects nothing, so they do not
        // suppress the label.
        if (i != bar && barRect(row, i).intersects(label)) return {};
    }
    return label;
}

bool GanttView::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange) scale_.reset();  // the ticks' numbers take other room
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            // Takes away a text still showing from the previous bar. The event is handled either
            // way, so the base class does not process it again.
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void GanttView::paintEvent(QPaintEvent*)
{
    // Also runs when a picture is saved, because grab() and render() paint through it; what is
    // drawn here is what the file contains.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    if (rows_.empty()) {
        p.setPen(Qt::darkGray);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Brak harmonogramów: uruchom „Oblicz”."));
        return;
    }
    const Scale s = scale();
    const double plotBottom = kTopMargin + static_cast<double>(rows_.size()) * kRowHeight;

    // Grid and time axis.
    const QFont small = labelFont();
    p.setFont(small);
    // The grid comes first so that the bars cover it.
    for (const Tick& tick : ticks()) {
        p.setPen(QPen(QColor(0xe0, 0xe0, 0xe0), 1));
        p.drawLine(QPointF(tick.x, kTopMargin), QPointF(tick.x, plotBottom));
        p.setPen(Qt::black);
        p.drawLine(QPointF(tick.x, plotBottom), QPointF(tick.x, plotBottom + 4));
        p.drawText(QRectF(tick.x - 50, plotBottom + 5, 100, 16), Qt::AlignHCenter | Qt::AlignTop, tick.text);
    }
    p.setPen(Qt::black);
    p.drawLine(QPointF(s.left, plotBottom), QPointF(s.right, plotBottom));
    p.setFont(font());
    p.drawText(axisTitleRect(), Qt::AlignHCenter | Qt::AlignTop, kTimeAxisTitle);

    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const GanttRow& row = rows_[r];
        const QRectF band = rowBand(r);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::black);
        p.drawText(QRectF(8, band.top() + 6, kCaptionWidth - 14, band.height() / 2 - 4),
                   Qt::AlignLeft | Qt::AlignBottom, q(row.caption));
        p.setFont(font());
        p.drawText(QRectF(8, band.center().y() + 2, kCaptionWidth - 14, band.height() / 2 - 6),
                   Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Cmax = ") + q(numberText(row.cmax, format_)));

        // Bars and numbers are drawn in two separate loops: a number drawn along with its bar
        // could be covered by a later one.
        for (const int i : drawingOrder(r)) {
            const GanttBar& bar = row.bars[i];
            const bool negative = bar.processingTime < 0;
            const QRectF box = barRect(r, i);
            if (box.isEmpty()) continue;
            QColor fill = jobColour(bar.job);
            if (negative) fill.setAlpha(90);
            p.setPen(QPen(negative ? QColor(Qt::red) : QColor(0x40, 0x40, 0x40), negative ? 1.5 : 1));
            p.setBrush(fill);
            p.drawRect(box);
            // A brush has either a plain or a hatched style, so the hatching needs a second pass
            // over the see-through fill.
            if (negative) {
                p.setBrush(QBrush(jobColour(bar.job).darker(150), Qt::BDiagPattern));
                p.drawRect(box);
            }
        }
        // The job numbers over all bars, where they fit whole.
        p.setFont(small);
        p.setPen(Qt::black);
        for (int i = 0; i < static_cast<int>(row.bars.size()); ++i) {
            const QRectF label = labelRect(r, i);
            if (!label.isEmpty()) p.drawText(label, Qt::AlignCenter, QString::number(row.bars[i].job));
        }
    }
}

ScheduleWindow::ScheduleWindow(QWidget* parent) : ChartWindow(QStringLiteral("Harmonogram"), parent)
{
    setObjectName(QStringLiteral("Harmonogram"));
    // Made without a parent; setPicture() hands it to the window. It must exist before
    // setResults(), which goes through setRows() straight to the view.
    view_ = new GanttView;
    setPicture(view_);
    resize(980, 360);
    setResults(ChartResults{});
}

void ScheduleWindow::setResults(const ChartResults& results, NumberFormat format)
{
    setRows(ganttRows(results, nullptr), format);
}

void ScheduleWindow::setRows(std::vector<GanttRow> rows, NumberFormat format)
{
    view_->setNumberFormat(format);
    // Compared before the rows are moved away and the view's old ones replaced; afterwards the two
    // counts could no longer be told apart.
    const bool sameCount = rows.size() == view_->rows().size();
    view_->setRows(std::move(rows));
    // Room for every row, and no more, when the number of rows changes; the
    // user's own size stays otherwise. The window's smallest height follows
    // the rows only once its layout has run: before that, fewer rows would
    // leave an empty band under the axis.
    if (!sameCount) {
        layout()->activate();
        resize(width(), view_->sizeHint().height() + menuBar()->sizeHint().height());
    }
}

// ---------------------------------------------------------------------------
// The "Widok" menu

ChartWindows::ChartWindows(MainWindow& window) : QObject(&window), window_(window)
{
    menu_ = new QMenu(QStringLiteral("Widok"), &window);
    menu_->setObjectName(QStringLiteral("Widok1"));
    evolutionAction_ = menu_->addAction(QStringLiteral("Przebieg ewolucji"));
    evolutionAction_->setObjectName(QStringLiteral("przebiegEwolucji1"));
    scheduleAction_ = menu_->addAction(QStringLiteral("Harmonogram"));
    scheduleAction_->setObjectName(QStringLiteral("harmonogram1"));
    evolutionAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    scheduleAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    // One action serves three cases: a new window, a closed one that is shown again, and an open
    // one brought to the front.
    auto open = [](QWidget* w) {
        w->show();
        w->raise();
        w->activateWindow();
    };
    connect(evolutionAction_, &QAction::triggered, this, [this, open] { open(evolutionWindow()); });
    connect(scheduleAction_, &QAction::triggered, this, [this, open] { open(scheduleWindow()); });
    connect(&window, &MainWindow::commandFinished, this, &ChartWindows::refresh);
}

ChartWindows::~ChartWindows()
{
    // The chart windows are created without a parent, so nothing else deletes them. One that was
    // never opened is a null pointer, for which delete does nothing.
    delete evolution_;
    delete schedule_;
}

ChartResults ChartWindows::results() const
{
    const TForm1& form = window_.form();
    return chartResultsOf(form.lastRun().get(), form.lastEnumeration().get());
}

EvolutionWindow* ChartWindows::evolutionWindow()
{
    if (!evolution_) {
        evolution_ = new EvolutionWindow;
        // Filled at creation, since refresh() passes over windows that do not exist yet and this
        // one may have missed earlier results.
        evolution_->setResults(results());
        placeBesideMainWindow(evolution_);
    }
    return evolution_;
}

ScheduleWindow* ChartWindows::scheduleWindow()
{
    if (!schedule_) {
        schedule_ = new ScheduleWindow;
        // Has to come before the placing: setRows() may change the window's height to suit the
        // rows, and the place is chosen by that size.
        schedule_->setResults(results(), window_.form().session().format);
        placeBesideMainWindow(schedule_);
    }
    return schedule_;
}

void ChartWindows::placeBesideMainWindow(QWidget* chart)
{
    // The shortcuts of "Widok" open one chart window from the other too.
    chart->addActions({evolutionAction_, scheduleAction_});
    // A window not shown yet has no frame: it gets the main window's.
    const QRect frame = window_.frameGeometry(), inner = window_.geometry();
    // The frame's thickness on each side. With 1 pixel at the sides and bottom and 30 on top, a
    // chart of 820 by 560 counts as 822 by 591 when the place is sought.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    const QSize size = chart->size().grownBy(margins);
    const QSize minimum = chart->minimumSizeHint().expandedTo(chart->minimumSize()).grownBy(margins);
    std::vector<QRect> others;
    // A closed chart window still exists but takes no room on the screen, so only visible ones are
    // avoided.
    for (QWidget* other : {static_cast<QWidget*>(evolution_), static_cast<QWidget*>(schedule_)})
        if (other && other != chart && other->isVisible()) others.push_back(other->frameGeometry());
    // The menu bar reports its position within its parent, while all the other rectangles are in
    // screen coordinates, so it is converted first.
    const QRect menu(window_.menuBar()->mapToGlobal(QPoint(0, 0)), window_.menuBar()->size());
    const QRect keepClear(frame.topLeft(), QPoint(frame.right(), menu.bottom()));
    const QRect screen = window_.screen()->availableGeometry();
    const QRect place = placeBeside(frame, keepClear, size, minimum, screen, others);
    // resize() takes the size without the frame, so the margins come off again, while move() sets
    // the corner of the frame and takes the place as it is.
    chart->resize(place.size().shrunkBy(margins));
    chart->move(place.topLeft());
}

void ChartWindows::refresh()
{
    // The windows follow the results a command has shown once it has ended.
    if (window_.commandRunning()) return;
    // Fetched once so that both windows show the same results. Windows that are closed but exist
    // are updated too, so they are current when shown again.
    const ChartResults now = results();
    if (evolution_) evolution_->setResults(now);
    if (schedule_) schedule_->setResults(now, window_.form().session().format);
}

}  // namespace learnsched::qt
