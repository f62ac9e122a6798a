// "Wyniki eksperymentu": a window that shows a store of the lab, read
// only. Its header has the experiment's seed and design; its tabs the
// report's table per configuration (and per n), the lab's figures drawn
// live (hover shows the values, each exports to PNG, SVG or PDF) and the
// runs, filtered by instance, configuration, solver and status. A run goes
// back into the main window: a built-in run is replayed there exactly as
// the driver's replay does it, an external solver's order is shown in
// "Harmonogram".
//
// While a run of the lab is still writing the store, the window rereads it
// every few seconds, when the file has changed, from a copy made by
// SQLite's online backup (lab/browse.h), so that the writer never waits on
// it; the sort, the filters and the selected run stay.
#pragma once

#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "lab/browse.h"
#include "ui/qt/plots/plots.h"

class QComboBox;
class QGraphicsView;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QThread;

namespace learnsched::qt {

class MainWindow;
class MessageBoxes;

// Sorts a table by the numbers its cells hold (Qt::UserRole, a double;
// cells without one after every number, by their text).
class NumericSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

class ResultsBrowser : public QMainWindow {
    Q_OBJECT
public:
    // boxes shows the error boxes; it and the main window must outlive the
    // browser (the main window deletes its browsers as it goes).
    ResultsBrowser(MessageBoxes& boxes, MainWindow& main);
    ~ResultsBrowser() override;

    // Reads the store; a refusal shows the lab's message in a box, and the
    // window keeps what it showed before. Returns whether it was read.
    bool openStore(const QString& path);
    // Reads the store again, on a thread of its own, if its file has
    // changed since it was last read (what the timer does every few
    // seconds); `reread` tells when it is shown. Returns whether a reading
    // started (not while one is under way).
    bool refresh();
    static constexpr int kRefreshMs = 3000;

    const lab::StoreView* storeView() const { return view_.get(); }
    QLabel* header() const { return header_; }
    QTabWidget* tabs() const { return tabs_; }
    QTableView* configTable() const { return configTable_; }
    QTableView* runsTable() const { return runsTable_; }
    QComboBox* instanceFilter() const { return instanceBox_; }
    QComboBox* configFilter() const { return configBox_; }
    QComboBox* solverFilter() const { return solverBox_; }
    QComboBox* statusFilter() const { return statusBox_; }
    QPushButton* replayButton() const { return replay_; }
    QTimer* refreshTimer() { return &timer_; }
    // The figures' views, in the tabs' order, and the figures they show.
    const std::vector<QGraphicsView*>& figureViews() const { return figureViews_; }
    const std::vector<plots::Figure>& figures() const { return figures_; }

    // The run a row of the runs table shows (a row of the view, as sorted).
    const lab::RunRow* runAt(int viewRow) const;
    void selectRun(const lab::RunId& id);
    std::optional<lab::RunId> selectedRun() const;
    // "Odtwórz w oknie głównym" on the selected run. False with a box when
    // the main window is computing, or nothing was selected.
    bool replaySelected();
    // Writes figure `index` as the lab's plot command would (its default
    // size), PNG, SVG or PDF by the file name's suffix. A failure shows its
    // box; returns whether the file was written.
    bool exportFigure(std::size_t index, const QString& path);

signals:
    // A reading started by refresh has ended: shown, or (false) refused,
    // with the reason in the status bar and the last picture kept.
    void reread(bool shown);

private:
    struct Reading;
    void stopReading();
    void buildWidgets();
    void showView(std::unique_ptr<lab::StoreView> view);
    void showHeader();
    void showConfigurations();
    void showFigures();
    void fillFilters();
    void showRuns();
    void askExport(std::size_t index);
    void error(const QString& text);

    MessageBoxes& boxes_;
    MainWindow& main_;
    QString path_;
    std::optional<lab::FileStamp> stamp_;
    std::unique_ptr<lab::StoreView> view_;
    QTemporaryDir scratch_;
    QTimer timer_;
    QThread* reader_ = nullptr;  // the reading under way

    QLabel* header_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableView* configTable_ = nullptr;
    QStandardItemModel* configModel_ = nullptr;
    NumericSortProxy* configProxy_ = nullptr;
    std::vector<QWidget*> figureTabs_;
    std::vector<QGraphicsView*> figureViews_;
    std::vector<plots::Figure> figures_;
    QWidget* runsTab_ = nullptr;
    QComboBox* instanceBox_ = nullptr;
    QComboBox* configBox_ = nullptr;
    QComboBox* solverBox_ = nullptr;
    QComboBox* statusBox_ = nullptr;
    QTableView* runsTable_ = nullptr;
    QStandardItemModel* runsModel_ = nullptr;
    NumericSortProxy* runsProxy_ = nullptr;
    QPushButton* replay_ = nullptr;
};

}  // namespace learnsched::qt
