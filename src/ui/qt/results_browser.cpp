/*
 * Shows the results of an experiment store in a window of its own: a table of configurations, a
 * tab per figure and a filterable table of runs, from which a run can be replayed in the main
 * window. openStore() reads the store at once; after that a timer calls refresh(), which reads a
 * changed file again on a thread and hands the new view back to the window's thread. Both paths
 * end in showView(), which replaces view_ and rebuilds header, tables, tabs and filters from it in
 * a fixed order. Table rows hold indexes into view_->runs, so a selection is carried from one view
 * to the next as a RunId.
 */
#include "ui/qt/results_browser.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>
#include <set>

#include "lab/solver_run.h"
#include "model/errors.h"
#include "ui/qt/chart_windows.h"
#include "ui/qt/main_window.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/text.h"

namespace learnsched::qt {

namespace {

// A cell without this role has no number, and NumericSortProxy then compares its text.
constexpr int kKeyRole = Qt::UserRole;       // the number a cell sorts by
// Set on the first column's item only, so readers have to ask column 0.
constexpr int kRunRole = Qt::UserRole + 1;   // the run's index in the view's runs

// A figure fitted into its view, whatever the window's size.
class FigureView : public QGraphicsView {
public:
    using QGraphicsView::QGraphicsView;

protected:
    // The scale depends on the viewport's size, so it is worked out again after the base class has
    // handled the new size.
    void resizeEvent(QResizeEvent* event) override
    {
        QGraphicsView::resizeEvent(event);
        fit();
    }
    // A tab's page may get its final size only when it is first shown, so the figure is fitted
    // here as well.
    void showEvent(QShowEvent* event) override
    {
        QGraphicsView::showEvent(event);
        fit();
    }

public:
    // Scales the whole scene into the view with its proportions kept; a view without a scene is
    // left as it is.
    void fit()
    {
        if (scene()) fitInView(scene()->sceneRect(), Qt::KeepAspectRatio);
    }
};

// The tabs' names of the figures, by their file names.
QString figureCaption(const std::string& name)
{
    // The names compared are those plots::allFigures() gives its figures. showFigures() finds the
    // current tab again by this caption, so two figures must not share one.
    if (name == "rpd-boxplot") return QStringLiteral("RPD: wykresy pudełkowe");
    if (name == "rpd-ecdf") return QStringLiteral("RPD: dystrybuanta");
    if (name == "convergence") return QStringLiteral("Zbieżność");
    if (name == "run-length") return QStringLiteral("Osiągnięcie C*");
    if (name == "convergence-time") return QStringLiteral("Zbieżność w czasie");
    if (name == "run-length-time") return QStringLiteral("Osiągnięcie C* w czasie");
    if (name == "critical-difference") return QStringLiteral("Różnica krytyczna");
    // A figure without a caption here still gets a tab, under its file name.
    return q(name);
}

// The figures as the window shows them: wider than a journal column, so
// that their text stays small beside the plots on a screen.
plots::PlotOptions screenOptions()
{
    // Only the width differs from the defaults: 160 mm instead of 88, with the font still at 8
    // points. exportFigure() does not use these options.
    plots::PlotOptions o;
    o.widthMm = 160;
    return o;
}

// Builds a read-only item that shows the cell's text and sorts by its number. The caller passes it
// on to a model, which then owns it.
QStandardItem* cellItem(const lab::ReportCell& cell, bool right, bool bold)
{
    auto* item = new QStandardItem(q(cell.text));
    item->setEditable(false);
    const double key = cell.sortKey();
    // NaN marks a cell without a number. Storing it would break the sort, since NaN compares false
    // with everything, so the role is left unset instead.
    if (!std::isnan(key)) item->setData(key, kKeyRole);
    item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    return item;
}

QStringList headerTexts(const std::vector<lab::ReportColumn>& columns)
{
    QStringList titles;
    for (const auto& c : columns) titles << q(c.title);
    return titles;
}

// The table is made without a parent: the caller has to put it into a tab or a layout, which then
// owns it. The model stays with its own parent.
QTableView* newTable(QAbstractItemModel* model)
{
    auto* table = new QTableView;
    table->setModel(model);
    table->setSortingEnabled(true);
    // In the store's order until a column's title is clicked.
    table->sortByColumn(-1, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->setAlternatingRowColors(true);
    return table;
}

// Puts the texts into the box, the first meaning "every one", keeping the
// choice where it is still there.
void fillBox(QComboBox* box, const std::vector<std::string>& values)
{
    // Index 0 is the entry for no filter, so only a later one counts as a choice to keep. It is
    // remembered as text because its position can change with the new values.
    const QString chosen = box->currentIndex() > 0 ? box->currentText() : QString();
    // Clearing and filling the box would otherwise emit currentIndexChanged and run showRuns()
    // while the other boxes still hold the old view's values.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(QStringLiteral("wszystkie"));
    // The value is stored as data too, for findData() below and for boxChoice().
    for (const auto& v : values) box->addItem(q(v), q(v));
    // findData() gives -1 for a value that has gone, and the box then falls back to entry 0, no
    // filter.
    const int at = chosen.isEmpty() ? 0 : box->findData(chosen);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

// Gives no value for entry 0 and for a box still empty, whose index is -1. The index is tested
// rather than the text, so a store value spelled like the first entry would still filter.
std::optional<std::string> boxChoice(const QComboBox* box)
{
    if (box->currentIndex() <= 0) return std::nullopt;
    return box->currentData().toString().toStdString();
}

}  // namespace

// Orders by the numeric key where both cells have one, so 9 comes before 10, though as text "10"
// would come first. Two cells without a key are compared as text by the locale's rules.
bool NumericSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant a = left.data(kKeyRole), b = right.data(kKeyRole);
    if (a.isValid() && b.isValid()) return a.toDouble() < b.toDouble();
    // A mixed pair needs a fixed answer to keep the order consistent. In a descending sort the
    // proxy swaps the operands, so there the cells without a number come first.
    if (a.isValid() != b.isValid()) return a.isValid();  // numbers first
    return QString::localeAwareCompare(left.data().toString(), right.data().toString()) < 0;
}

// Sets up an empty window; the timer gets its interval here but starts only when openStore() has
// succeeded. With WA_DeleteOnClose the window deletes itself on closing, so it has to be created
// with new, and boxes and main must outlive it.
ResultsBrowser::ResultsBrowser(MessageBoxes& boxes, MainWindow& main) : QMainWindow(nullptr), boxes_(boxes), main_(main)
{
    setObjectName(QStringLiteral("WynikiEksperymentu"));
    setWindowTitle(QStringLiteral("Wyniki eksperymentu"));
    setWindowIcon(main.windowIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window, whatever browsers are open.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildWidgets();
    resize(1300, 760);
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
}

// The reading thread works in the scratch directory, so it has to end before the members are
// destroyed. The central widget is deleted by hand because the base class would delete its
// children only after figures_ and its scenes had gone.
ResultsBrowser::~ResultsBrowser()
{
    stopReading();
    // The views go before the scenes they show.
    delete centralWidget();
}

// What a reading on its thread hands back, under its mutex (the hand-over
// is the project's own, not only the toolkit's signal).
struct ResultsBrowser::Reading {
    // Taken before the thread starts and not written afterwards; view and error are what the mutex
    // guards.
    std::optional<lab::FileStamp> stamp;
    std::mutex mutex;
    std::unique_ptr<lab::StoreView> view;
    QString error;
};

// Blocks until the running reading has finished, as there is no way here to interrupt it.
// Afterwards reader_ is null, so a new reading may start.
void ResultsBrowser::stopReading()
{
    if (!reader_) return;
    // Its end is not shown: what it read is dropped.
    reader_->disconnect(this);
    // A QThread must not be deleted while it runs.
    reader_->wait();
    delete reader_;
    reader_ = nullptr;
}

void ResultsBrowser::buildWidgets()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Plik"));
    QAction* exportAction = file->addAction(QStringLiteral("Zapisz jako…"));
    exportAction->setObjectName(QStringLiteral("zapiszJako"));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Does nothing while one of the two table tabs is in front, since no figure tab matches.
    connect(exportAction, &QAction::triggered, this, [this] {
        for (std::size_t i = 0; i < figureTabs_.size(); ++i)
            if (tabs_->currentWidget() == figureTabs_[i]) askExport(i);
    });
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("Zamknij"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    header_ = new QLabel;
    header_->setObjectName(QStringLiteral("naglowek"));
    header_->setWordWrap(true);
    header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(header_);
    tabs_ = new QTabWidget;
    layout->addWidget(tabs_, 1);
    setCentralWidget(central);

    // The models and proxies belong to the window, while the tables belong to the central widget,
    // which the destructor deletes first.
    configModel_ = new QStandardItemModel(this);
    configProxy_ = new NumericSortProxy(this);
    configProxy_->setSourceModel(configModel_);
    configTable_ = newTable(configProxy_);
    configTable_->setObjectName(QStringLiteral("tabelaKonfiguracji"));
    tabs_->addTab(configTable_, QStringLiteral("Konfiguracje"));

    runsTab_ = new QWidget;
    auto* runsLayout = new QVBoxLayout(runsTab_);
    auto* filters = new QHBoxLayout;
    // Makes a labelled filter box whose every change fills the run table again. The box starts
    // empty; fillFilters() gives it its entries once there is a view.
    auto addBox = [&](const QString& caption, const char* name) {
        auto* label = new QLabel(caption);
        auto* box = new QComboBox;
        box->setObjectName(QLatin1String(name));
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The buddy makes the mnemonic in the caption, such as Alt+I, move the focus to the box.
        label->setBuddy(box);
        filters->addWidget(label);
        filters->addWidget(box);
        connect(box, &QComboBox::currentIndexChanged, this, [this] { showRuns(); });
        return box;
    };
    instanceBox_ = addBox(QStringLiteral("&Instancja:"), "filtrInstancji");
    configBox_ = addBox(QStringLiteral("&Konfiguracja:"), "filtrKonfiguracji");
    solverBox_ = addBox(QStringLiteral("&Rozwiązywacz:"), "filtrRozwiazywacza");
    statusBox_ = addBox(QStringLiteral("&Status:"), "filtrStatusu");
    filters->addStretch(1);
    replay_ = new QPushButton(QStringLiteral("Odtwórz w oknie głównym"));
    replay_->setObjectName(QStringLiteral("odtworz"));
    connect(replay_, &QPushButton::clicked, this, [this] { replaySelected(); });
    filters->addWidget(replay_);
    runsLayout->addLayout(filters);
    runsModel_ = new QStandardItemModel(this);
    runsProxy_ = new NumericSortProxy(this);
    runsProxy_->setSourceModel(runsModel_);
    runsTable_ = newTable(runsProxy_);
    runsTable_->setObjectName(QStringLiteral("tabelaPrzebiegow"));
    connect(runsTable_, &QTableView::doubleClicked, this, [this] { replaySelected(); });
    runsLayout->addWidget(runsTable_, 1);
    // The runs stay the last tab: showFigures() inserts its pages from position 1, between the
    // configurations and this one.
    tabs_->addTab(runsTab_, QStringLiteral("Przebiegi"));
}

void ResultsBrowser::error(const QString& text)
{
    // Before the window is shown (a store refused at once), the box stands
    // over the main window.
    boxes_.showErrorBox(isVisible() ? static_cast<QWidget*>(this) : &main_, windowTitle(), text, true);
}

// Reads the store on the calling thread and shows it, returning false after an error box if that
// fails. When the reading throws, path_, stamp_ and the view shown before stay as they were.
bool ResultsBrowser::openStore(const QString& path)
{
    // A background reading would use the same scratch directory, and its end would replace the new
    // store's view with the old one's.
    stopReading();
    if (!scratch_.isValid()) {
        error(QStringLiteral("Nie można utworzyć katalogu tymczasowego na kopię bazy."));
        return false;
    }
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        // The stamp is taken before the reading: if the file changes meanwhile, the stamp kept is
        // older than the file, and the next refresh() reads it again. Taken afterwards, it would
        // hide that change.
        const auto stamp = lab::fileStamp(file);
        auto view = std::make_unique<lab::StoreView>(lab::readStoreView(file, QFile::encodeName(scratch_.path()).toStdString()));
        path_ = path;
        stamp_ = stamp;
        showView(std::move(view));
        timer_.start();
        return true;
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
        return false;
    }
}

// Returns true when a reading has been started, not when it is done; its end is told by reread().
// The timer calls this at each tick.
bool ResultsBrowser::refresh()
{
    // One reading at a time: a tick that comes while reader_ is set is skipped, and a later one
    // sees any change still unread.
    if (path_.isEmpty() || reader_) return false;
    const std::string file = QFile::encodeName(path_).toStdString();
    // Shared by the thread's function and the finished handler, so it lives as long as either
    // needs it and the thread never touches the window.
    auto reading = std::make_shared<Reading>();
    reading->stamp = lab::fileStamp(file);
    // With no stamp to be had, or the same one as last time, the present view stays.
    if (!reading->stamp || reading->stamp == stamp_) return false;
    // The statistics of a large store take a while: the window keeps
    // working meanwhile.
    reader_ = QThread::create([reading, file, scratch = QFile::encodeName(scratch_.path()).toStdString()] {
        // The slow reading happens on locals, outside the lock; the mutex is held only for the two
        // moves at the end.
        std::unique_ptr<lab::StoreView> view;
        QString error;
        try {
            view = std::make_unique<lab::StoreView>(lab::readStoreView(file, scratch));
        } catch (const std::exception& e) {
            // An exception that left the thread's function would end the program, so its text is
            // carried over to the window instead.
            error = QString::fromUtf8(e.what());
        }
        const std::lock_guard lock(reading->mutex);
        reading->view = std::move(view);
        reading->error = std::move(error);
    });
    // With the window as context, the handler runs on the window's thread, where widgets may be
    // touched.
    connect(reader_, &QThread::finished, this, [this, reading] {
        // The thread object is the sender of this signal, so its deletion is left to the event
        // loop. Clearing reader_ lets the next refresh() start.
        reader_->deleteLater();
        reader_ = nullptr;
        // A store that failed is not tried again until it changes; the next
        // change may read well again.
        stamp_ = reading->stamp;
        std::unique_ptr<lab::StoreView> view;
        QString error;
        {
            const std::lock_guard lock(reading->mutex);
            view = std::move(reading->view);
            error = reading->error;
        }
        // Taken now because view is moved from below. On a failure the old view stays on show and
        // the status bar tells why.
        const bool shown = view != nullptr;
        if (shown) {
            showView(std::move(view));
            statusBar()->showMessage(QStringLiteral("Odczytano ponownie o %1")
                                         .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
        } else {
            statusBar()->showMessage(error);
        }
        emit reread(shown);
    });
    reader_->start();
    return true;
}

// Takes over the view and rebuilds all that is drawn from it. The filters are filled before the
// runs are shown, because showRuns() reads its filter from the boxes.
void ResultsBrowser::showView(std::unique_ptr<lab::StoreView> view)
{
    // Has to come before view_ is replaced: the rows still hold indexes into the old view's runs.
    const auto selected = selectedRun();
    view_ = std::move(view);
    setWindowTitle(q(view_->experiment.name) + QStringLiteral(" – wyniki eksperymentu"));
    showHeader();
    showConfigurations();
    showFigures();
    fillFilters();
    showRuns();
    if (selected) selectRun(*selected);
}

void ResultsBrowser::showHeader()
{
    const lab::Report& r = view_->report;
    QStringList ns, solvers;
    for (const int n : r.ns) ns << QString::number(n);
    std::vector<std::string> seen;
    // Each solver is listed once, in the order in which the configurations first name it; a set
    // would sort them.
    for (const auto& c : view_->configurations)
        if (std::find(seen.begin(), seen.end(), c.solver) == seen.end()) seen.push_back(c.solver);
    for (const auto& s : seen) solvers << q(s);
    // The label shows this as rich text, so names from the store are escaped lest a "<" in them be
    // taken for markup.
    header_->setText(QStringLiteral("<b>%1</b><br>ziarno %2 · instancje: %3 (n = %4) · konfiguracje: %5 · "
                                    "powtórzenia: %6 · rozwiązywacze: %7 · przebiegi: %8 z %9")
                         .arg(q(view_->experiment.name).toHtmlEscaped())
                         .arg(QString::number(view_->experiment.masterSeed))
                         .arg(r.instances)
                         .arg(ns.join(QStringLiteral(", ")))
                         .arg(view_->configurations.size())
                         .arg(view_->experiment.replications)
                         .arg(solvers.join(QStringLiteral(", ")).toHtmlEscaped())
                         .arg(r.runs)
                         .arg(r.expectedRuns));
}

// Fills the table with a row per configuration and group, the best cells in bold. The column "n"
// appears only when the report has more than one group.
void ResultsBrowser::showConfigurations()
{
    const lab::ReportTable t = lab::configurationTable(view_->report);
    const auto marked = lab::bestCells(t);
    const bool perN = t.groups.size() > 1;
    // The rows go and come; the columns stay where they are the same, and
    // with them the sort.
    configModel_->setRowCount(0);
    QStringList titles = headerTexts(t.columns);
    // The place must match that of the item inserted into each row below, or the cells would stand
    // under the wrong titles.
    if (perN) titles.insert(1, QStringLiteral("n"));
    configModel_->setColumnCount(static_cast<int>(titles.size()));
    configModel_->setHorizontalHeaderLabels(titles);
    for (std::size_t g = 0; g < t.groups.size(); ++g) {
        for (std::size_t r = 0; r < t.groups[g].rows.size(); ++r) {
            QList<QStandardItem*> items;
            // The bold marks are indexed by the report's own columns, so the cell for n is added
            // only after this loop.
            for (std::size_t c = 0; c < t.columns.size(); ++c)
                items << cellItem(t.groups[g].rows[r][c], t.columns[c].right, marked[g][r][c]);
            if (perN) {
                const std::string& n = t.groups[g].n;
                const bool all = n == "all";
                // An n such as "20" gets the key 20, so the groups sort as numbers; the group over
                // all n gets infinity, which puts it after them.
                lab::ReportCell cell{all ? std::string("wszystkie") : n, NAN, all ? INFINITY : std::atof(n.c_str())};
                items.insert(1, cellItem(cell, true, false));
            }
            configModel_->appendRow(items);
        }
    }
    configTable_->resizeColumnsToContents();
}

// Draws the figures anew and replaces their tabs. figures_, figureTabs_ and figureViews_ are
// parallel: the same index means the same figure in each.
void ResultsBrowser::showFigures()
{
    // Remembered by caption, since the tab positions shift when the new view has more or fewer
    // figures.
    const QString current = tabs_->tabText(tabs_->currentIndex());
    // Drawn before the old tabs go, so if drawing throws, the old tabs and scenes are still whole.
    std::vector<plots::Figure> figures = plots::allFigures(view_->plots, screenOptions());
    // The old tabs, and then the scenes they showed.
    for (QWidget* w : figureTabs_) delete w;
    figureTabs_.clear();
    figureViews_.clear();
    figures_ = std::move(figures);
    for (std::size_t i = 0; i < figures_.size(); ++i) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* view = new FigureView(figures_[i].scene.get());
        view->setObjectName(q(figures_[i].name));
        view->setRenderHint(QPainter::Antialiasing);
        view->setToolTip(QString());
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* save = new QAction(QStringLiteral("Zapisz jako…"), view);
        // The index captured stays right because the pages and their actions are rebuilt whenever
        // figures_ changes.
        connect(save, &QAction::triggered, this, [this, i] { askExport(i); });
        view->addAction(save);
        layout->addWidget(view, 1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* button = new QPushButton(QStringLiteral("Zapisz jako…"));
        connect(button, &QPushButton::clicked, this, [this, i] { askExport(i); });
        row->addWidget(button);
        layout->addLayout(row);
        // Position 0 is the configurations' tab. With three figures, they take 1 to 3 and the runs
        // move to 4.
        tabs_->insertTab(static_cast<int>(1 + i), page, figureCaption(figures_[i].name));
        tabs_->setTabToolTip(static_cast<int>(1 + i), figures_[i].title);
        figureTabs_.push_back(page);
        figureViews_.push_back(view);
    }
    // If the figure that was in front is no longer there, nothing matches and the choice stays
    // with the tab widget.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabText(i) == current) tabs_->setCurrentIndex(i);
}

void ResultsBrowser::fillFilters()
{
    std::vector<std::string> instances, configs, solvers, statuses;
    for (const auto& i : view_->instances) instances.push_back(i.id);
    for (const auto& c : view_->configurations) {
        configs.push_back(c.id);
        if (std::find(solvers.begin(), solvers.end(), c.solver) == solvers.end()) solvers.push_back(c.solver);
    }
    // Only statuses that occur among the runs are offered, each once and in the order of the
    // enumeration.
    std::set<lab::RunStatus> present;
    for (const auto& r : view_->runs) present.insert(r.outcome.status);
    for (const auto s : present) statuses.push_back(lab::statusName(s));
    fillBox(instanceBox_, instances);
    fillBox(configBox_, configs);
    fillBox(solverBox_, solvers);
    fillBox(statusBox_, statuses);
}

// Fills the run table with the runs that pass the four filters; called for each new view and each
// change of a filter box.
void ResultsBrowser::showRuns()
{
    // A box may change before any store has been shown, and there are no runs to list then.
    if (!view_) return;
    const auto selected = selectedRun();
    lab::RunFilter filter;
    filter.instance = boxChoice(instanceBox_);
    filter.config = boxChoice(configBox_);
    filter.solver = boxChoice(solverBox_);
    if (const auto s = boxChoice(statusBox_)) filter.status = lab::statusByName(*s);
    const auto columns = lab::runColumns();
    runsModel_->setRowCount(0);
    runsModel_->setColumnCount(static_cast<int>(columns.size()));
    runsModel_->setHorizontalHeaderLabels(headerTexts(columns));
    for (std::size_t i = 0; i < view_->runs.size(); ++i) {
        const lab::RunRow& run = view_->runs[i];
        if (!filter.keeps(run)) continue;
        const auto cells = lab::runCells(run);
        QList<QStandardItem*> items;
        for (std::size_t c = 0; c < cells.size(); ++c) items << cellItem(cells[c], columns[c].right, false);
        // The index is the one in view_->runs, not the row, so it still finds the run after
        // filtering and sorting.
        items.front()->setData(static_cast<qulonglong>(i), kRunRole);
        runsModel_->appendRow(items);
    }
    runsTable_->resizeColumnsToContents();
    // A run that the filters now hide is not found, and the table is left without a selection.
    if (selected) selectRun(*selected);
}

// Finds the run behind a row as the user sees it: from the sorted row to the model's row, and from
// there by the stored index. Gives null when there is no such row or run; the pointer is good only
// until view_ is replaced.
const lab::RunRow* ResultsBrowser::runAt(int viewRow) const
{
    if (!view_ || viewRow < 0 || viewRow >= runsProxy_->rowCount()) return nullptr;
    const QModelIndex source = runsProxy_->mapToSource(runsProxy_->index(viewRow, 0));
    const QVariant at = runsModel_->data(source, kRunRole);
    if (!at.isValid() || at.toULongLong() >= view_->runs.size()) return nullptr;
    return &view_->runs[at.toULongLong()];
}

// Names the run by instance, configuration and replicate, which still identify it when a new
// reading has changed its index.
std::optional<lab::RunId> ResultsBrowser::selectedRun() const
{
    const QModelIndexList rows = runsTable_->selectionModel() ? runsTable_->selectionModel()->selectedRows()
                                                              : QModelIndexList();
    if (rows.isEmpty()) return std::nullopt;
    const lab::RunRow* run = runAt(rows.front().row());
    if (!run) return std::nullopt;
    return lab::RunId{run->instance, run->config, run->replicate};
}

// Walks the rows in view order, through runAt(), and stops at the first match; with no match the
// selection is not touched.
void ResultsBrowser::selectRun(const lab::RunId& id)
{
    for (int row = 0; row < runsProxy_->rowCount(); ++row) {
        const lab::RunRow* run = runAt(row);
        if (run && lab::RunId{run->instance, run->config, run->replicate} == id) {
            runsTable_->selectRow(row);
            runsTable_->scrollTo(runsProxy_->index(row, 0));
            return;
        }
    }
}

// Shows the selected run in the main window. A built-in configuration is computed again from its
// stored fields and the run's seed; an external solver's run cannot be, so its stored order is
// shown. Returns false after an error box, or what the main window answers.
bool ResultsBrowser::replaySelected()
{
    const auto id = selectedRun();
    const lab::RunRow* run = nullptr;
    // An id comes only from a row that runAt() resolved, so view_ is set here.
    if (id)
        for (const auto& r : view_->runs)
            if (lab::RunId{r.instance, r.config, r.replicate} == *id) run = &r;
    if (!run) {
        error(QStringLiteral("Wybierz przebieg w tabeli przebiegów."));
        return false;
    }
    const lab::StoredInstance* instance = view_->instance(run->instance);
    const lab::Configuration* config = view_->configuration(run->config);
    if (!instance || !config) {
        error(QStringLiteral("Przebieg bez instancji albo konfiguracji w bazie."));
        return false;
    }
    // Checked before anything is handed to the main window, so a command running there is not
    // disturbed.
    if (main_.commandRunning()) {
        error(QStringLiteral("Okno główne właśnie liczy: poczekaj, aż skończy, albo przerwij obliczenia, "
                             "i odtwórz przebieg jeszcze raz."));
        return false;
    }
    if (config->builtIn()) return main_.replayRun(instance->jobs, lab::replayFields(instance->jobs, *config), run->seed);
    // Only a successful run has its order parsed, against the instance's number of jobs; without
    // one there is nothing to draw.
    const auto order = run->ok() ? lab::parseOrder(run->outcome.order, instance->jobs.n) : std::nullopt;
    if (!order) {
        error(QStringLiteral("Przebieg %1 %2 %3 nie ma kolejności do pokazania (status: %4).")
                  .arg(q(run->instance), q(run->config))
                  .arg(run->replicate)
                  .arg(QLatin1String(lab::statusName(run->outcome.status))));
        return false;
    }
    const QString caption = q(run->config) + QStringLiteral(", powtórzenie ") + QString::number(run->replicate);
    return main_.showOrder(instance->jobs, caption, run->outcome.cmax, *order);
}

void ResultsBrowser::askExport(std::size_t index)
{
    if (index >= figures_.size()) return;
    // The name is kept rather than the index, because the figures may be in other places by the
    // time a path is chosen.
    const std::string name = figures_[index].name;
    openSaveAsDialog(this, QStringLiteral("Obraz PNG (*.png);;Grafika SVG (*.svg);;Dokument PDF (*.pdf)"),
                     q(name) + QStringLiteral(".png"), [this, name](const QString& path) {
                         // The figures may have been read again meanwhile.
                         for (std::size_t i = 0; i < figures_.size(); ++i)
                             if (figures_[i].name == name) exportFigure(i, path);
                     });
}

// Chooses the format by the path's suffix, in upper or lower case, and writes the figure of the
// same name. Returns true only when the file has been written.
bool ResultsBrowser::exportFigure(std::size_t index, const QString& path)
{
    if (!view_ || index >= figures_.size()) return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Png stands until the suffix says otherwise; a path with no suffix or an unknown one ends in
    // the error below.
    plots::Format format = plots::Format::Png;
    if (suffix == QStringLiteral("svg")) format = plots::Format::Svg;
    else if (suffix == QStringLiteral("pdf")) format = plots::Format::Pdf;
    else if (suffix != QStringLiteral("png")) {
        error(QStringLiteral("Nieznany rodzaj pliku „%1”: wybierz obraz .png, .svg albo .pdf.").arg(path));
        return false;
    }
    // The file the lab's plot command writes with its defaults.
    const QString base = path.left(path.size() - suffix.size() - 1);
    // The figures on show were made at screen width, so they are drawn again from the same data
    // with the default options. At 300 pixels per inch, a PNG 88 mm wide has about 1039 pixels
    // across.
    try {
        for (const auto& f : plots::allFigures(view_->plots, plots::PlotOptions{}))
            if (f.name == figures_[index].name) {
                // writeFigure() adds the extension itself, hence the base without one: "plot.svg"
                // is passed as "plot".
                plots::writeFigure(f, QFile::encodeName(base).toStdString(), {format}, 300);
                return true;
            }
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace learnsched::qt
