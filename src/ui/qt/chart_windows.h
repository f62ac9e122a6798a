// The two chart windows of the "Widok" menu, "Przebieg ewolucji" and
// "Harmonogram". Each is a separate, non-modal window that the main window
// feeds with its last results (setResults) whenever they change; neither
// ever blocks the main window, also not while saving ("Zapisz jako…", PNG or
// SVG, through a window-modal file dialog).
#pragma once

#include <QMainWindow>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/charts.h"

class QAction;
class QChart;
class QChartView;
class QLineSeries;
class QMenu;
class QValueAxis;

namespace learnsched::qt {

class MainWindow;

// Writes a picture of the widget: PNG or SVG by the file name's suffix
// (anything else is refused). The file appears whole or not at all. On
// failure returns false with the reason in *error, in Polish.
bool saveWidgetPicture(QWidget* widget, const QString& path, QString* error);

// "Zapisz jako" for a picture: a window-modal file dialog of `parent`,
// opened (not executed) in the folder of the last picture saved, with
// `fileName` chosen; a name typed without a suffix gets the chosen filter's.
// `save` gets the path chosen.
void openSaveAsDialog(QWidget* parent, const QString& filters, const QString& fileName,
                      std::function<void(const QString&)> save);

// Where a chart window whose frame would have `size` opens: beside the main
// window's frame `main` (right of it, else left, below or above), on the
// screen's free area `screen`. It keeps clear of the main window and then of
// the `others` where the screen has room, made smaller down to `minimum` if
// that is what it takes; where the screen has no room, it covers as little
// of the main window as it can, and never `keepClear`, the main window's
// title and menu bar (it is made shorter where it must). The frame's place
// and size.
QRect placeBeside(const QRect& main, const QRect& keepClear, QSize size, QSize minimum, const QRect& screen,
                  const std::vector<QRect>& others);

// A chart window's frame: the "Zapisz jako…" action above the chart.
class ChartWindow : public QMainWindow {
    Q_OBJECT
public:
    // The picture "Zapisz jako…" writes.
    QWidget* pictureWidget() const { return picture_; }
    QAction* saveAction() const { return save_; }
    // What the dialog's choice does: saves, or explains in a window-modal
    // box why it could not. Returns whether the file was written.
    bool saveAs(const QString& path);

protected:
    ChartWindow(const QString& title, QWidget* parent);
    void setPicture(QWidget* picture);

private:
    void askForFile();

    QWidget* picture_ = nullptr;
    QAction* save_ = nullptr;
};

// "Przebieg ewolucji": best, mean and worst Cmax per generation of the last
// genetic run, and the exact optimum as a horizontal line when the
// enumeration ran on the same instance.
class EvolutionWindow : public ChartWindow {
    Q_OBJECT
public:
    explicit EvolutionWindow(QWidget* parent = nullptr);
    void setResults(const ChartResults& results);

    const EvolutionSeries& series() const { return series_; }
    QChart* chart() const { return chart_; }
    QLineSeries* bestSeries() const { return best_; }
    QLineSeries* meanSeries() const { return mean_; }
    QLineSeries* worstSeries() const { return worst_; }
    QLineSeries* optimumSeries() const { return optimum_; }
    QValueAxis* generationAxis() const { return x_; }
    QValueAxis* cmaxAxis() const { return y_; }

private:
    void keepAxisTitlesWhole();

    EvolutionSeries series_;
    QChart* chart_;
    QChartView* view_;
    QLineSeries* best_;
    QLineSeries* mean_;
    QLineSeries* worst_;
    QLineSeries* optimum_;
    QValueAxis* x_;
    QValueAxis* y_;
};

// The Gantt chart itself: one row per schedule, one bar per job from its
// start to its end, all rows on one time scale. Hovering a bar shows its
// job, start, processing time and end.
class GanttView : public QWidget {
    Q_OBJECT
public:
    explicit GanttView(QWidget* parent = nullptr);
    void setRows(std::vector<GanttRow> rows);
    // The number text of its values and ticks (the main window's session's).
    void setNumberFormat(NumberFormat format);
    const std::vector<GanttRow>& rows() const { return rows_; }

    // Where bar i of row r is drawn (empty when it has no finite ends).
    QRectF barRect(int row, int bar) const;
    // Where the job number of bar i of row r is written; empty where it is
    // left out: a bar of no positive time, one too short for its number, or
    // one another bar overlaps there.
    QRectF labelRect(int row, int bar) const;
    // The hover text at a point of the view; empty off the bars. Where bars
    // overlap, that of the bar drawn on top.
    QString toolTipAt(const QPoint& at) const;

    // The ticks of the time axis: where, and the number written under it
    // (as many as the numbers leave room for, ten at most).
    struct Tick {
        double x;
        QString text;
    };
    std::vector<Tick> ticks() const;
    // The time axis's title, and where it is written under the plot.
    QString axisTitle() const;
    QRectF axisTitleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Scale {
        double from = 0, to = 1;  // time at the left and right edge of the plot
        double step = 1;          // between two ticks of the time axis
        double left = 0, right = 1;  // their x coordinates
        double x(double t) const { return left + (t - from) * (right - left) / (to - from); }
    };
    Scale scale() const;
    QString tickText(double t, double step) const;
    QRectF rowBand(int row) const;
    // The bars of a row in the order they are drawn, the last on top.
    std::vector<int> drawingOrder(int row) const;
    QFont labelFont() const;

    std::vector<GanttRow> rows_;
    NumberFormat format_;
    // The scale for the view's width when it was last worked out.
    mutable std::optional<Scale> scale_;
    mutable int scaleWidth_ = -1;
};

// "Harmonogram": the shown schedules one above another.
class ScheduleWindow : public ChartWindow {
    Q_OBJECT
public:
    explicit ScheduleWindow(QWidget* parent = nullptr);
    // Recomputes the bars, the power function's reports dropped (the
    // commands have reported on these evaluations already), and writes
    // their numbers in the format given.
    void setResults(const ChartResults& results, NumberFormat format = {});
    // Rows of one's own (a stored order of another solver), until the
    // next results.
    void setRows(std::vector<GanttRow> rows, NumberFormat format = {});
    GanttView* view() const { return view_; }

private:
    GanttView* view_;
};

// The "Widok" menu and its two windows, made when first opened and kept
// up to date from the main window's form after every compute command. The
// windows are top-level windows of their own, not children of the main
// window: a dialog modal to a chart window must leave the main window free.
// They go with the main window (this object is its child).
class ChartWindows : public QObject {
    Q_OBJECT
public:
    explicit ChartWindows(MainWindow& window);
    ~ChartWindows() override;

    QMenu* menu() const { return menu_; }
    QAction* evolutionAction() const { return evolutionAction_; }
    QAction* scheduleAction() const { return scheduleAction_; }
    // The windows, made on first use.
    EvolutionWindow* evolutionWindow();
    ScheduleWindow* scheduleWindow();
    // Hands the form's last results to the windows that exist; does nothing
    // while a command runs (the main window calls it when one ends).
    void refresh();

private:
    ChartResults results() const;
    void placeBesideMainWindow(QWidget* chart);

    MainWindow& window_;
    QMenu* menu_;
    QAction* evolutionAction_;
    QAction* scheduleAction_;
    EvolutionWindow* evolution_ = nullptr;
    ScheduleWindow* schedule_ = nullptr;
};

}  // namespace learnsched::qt
