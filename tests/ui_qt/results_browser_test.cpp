// Widget tests of the results browser on the offscreen platform, on a store
// that a small experiment writes in-process with the lab's runner: the
// report's numbers, sorting and filtering, the replay of stored runs in the
// main window, an external solver's order in "Harmonogram", the refusals of
// files that are not stores, and the rereading while the store grows.
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "lab/experiment.h"
#include "lab/report.h"
#include "lab/runner.h"
#include "lab/solver_run.h"
#include "lab/store.h"
#include "model/evaluation.h"
#include "model/instance.h"
#include "model/number_text.h"
#include "ui/qt/chart_windows.h"
#include "ui/qt/main_window.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/results_browser.h"

using namespace learnsched;

namespace {

class RecordingBoxes final : public qt::MessageBoxes {
public:
    void showErrorBox(QWidget*, const QString&, const QString& text, bool) override { shown.push_back(text); }
    std::vector<QString> shown;
};

// Two n, so the table has a group per n; a configuration with the
// window's own cut points (automatic), one with the first cut point set
// and one whose first cut point is n div 2 + 1 for n = 8 (the replay types
// pmx2 for it); an external solver whose runs the test makes up.
std::string experimentText(int replications)
{
    return "[experiment]\nname = \"przegląd\"\nseed = 4242\nreplications = " + std::to_string(replications) +
           "\n"
           "[[instances]]\ncount = 1\nn = 8\nseed = 7\n"
           "[[instances]]\ncount = 1\nn = 10\nseed = 9\n"
           "[[configurations]]\nname = \"auto\"\nlos = 100\nlpokolen = 6\nprodzicielska = 20\n"
           "[[configurations]]\nname = \"cut1\"\nlos = 60\nlpokolen = 9\nprodzicielska = 12\npmx1 = 1\npmutacji = 50\n"
           "[[configurations]]\nname = \"cut5\"\nlos = 80\nlpokolen = 7\nprodzicielska = 16\npmx1 = 5\npmutacji = 3\n"
           "[[solvers]]\nname = \"reverse\"\ncommand = [\"/bin/true\"]\ntime_limit = 1.0\n";
}

// The made-up solver: the jobs in reverse order, evaluated as the lab
// evaluates an order.
lab::RunOutcome reverseRun(const Instance& jobs)
{
    ProblemState s = stateOf(jobs, RunParameters{});
    std::vector<std::int32_t> seq;
    std::vector<int> order;
    for (int i = jobs.n - 1; i >= 0; --i) {
        seq.push_back(i);
        order.push_back(i);
    }
    seq.resize(kMaxJobs, 0);
    lab::RunOutcome o;
    o.cmax = evaluateOrder(s, seq.data(), nullptr);
    o.order = lab::orderText(order);
    return o;
}

void runInto(const QString& dir, const std::string& store, int replications)
{
    const std::string file = (dir + QStringLiteral("/e.toml")).toStdString();
    QFile f(QString::fromStdString(file));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray::fromStdString(experimentText(replications)));
    f.close();
    const lab::Experiment ex = lab::loadExperiment(file);
    lab::Store s(store, lab::Store::Mode::Write);
    lab::RunnerOptions options;
    options.jobs = 2;
    options.progress = false;
    lab::runExperiment(
        ex, file, s,
        [](const Instance& jobs, const lab::Configuration& c, std::uint32_t seed, const lab::StopToken& stop) {
            return c.builtIn() ? lab::solverRun(jobs, c, seed, stop) : reverseRun(jobs);
        },
        lab::solverOptimum, options);
}

int column(QTableView* table, const QString& title)
{
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (table->model()->headerData(c, Qt::Horizontal).toString() == title) return c;
    return -1;
}

QString cell(QTableView* table, int row, int col) { return table->model()->index(row, col).data().toString(); }

}  // namespace

class ResultsBrowserTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::string store_;
    RecordingBoxes boxes_;
    std::unique_ptr<qt::MainWindow> main_;
    qt::ResultsBrowser* browser_ = nullptr;

    void selectRun(const std::string& instance, const std::string& config, int replicate)
    {
        browser_->instanceFilter()->setCurrentIndex(0);
        browser_->configFilter()->setCurrentIndex(0);
        browser_->selectRun({instance, config, replicate});
        QVERIFY(browser_->selectedRun());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        store_ = (dir_.path() + QStringLiteral("/wyniki.sqlite")).toStdString();
        runInto(dir_.path(), store_, 1);
        main_ = std::make_unique<qt::MainWindow>(boxes_);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        browser_ = main_->openResultsFile(QString::fromStdString(store_));
        QVERIFY(browser_);
        QVERIFY(boxes_.shown.empty());
    }

    // The title, the header and the report's table with the numbers of
    // `learnsched-lab report`, sorted by the values, not the texts.
    void showsTheReport()
    {
        QVERIFY(browser_->windowTitle().contains(QStringLiteral("przegląd")));
        const QString header = browser_->header()->text();
        for (const char* part : {"ziarno 4242", "instancje: 2 (n = 8, 10)", "konfiguracje: 4", "powtórzenia: 1",
                                 "genetic, reverse", "przebiegi: 8 z 8"})
            QVERIFY2(header.contains(QString::fromUtf8(part)), qPrintable(header));

        const lab::Store store(store_, lab::Store::Mode::Read);
        const lab::Report report = lab::buildReport(store);
        const QString printed = QString::fromStdString(lab::reportText(report));
        QTableView* table = browser_->configTable();
        QCOMPARE(table->model()->rowCount(), static_cast<int>(report.rows.size()));
        // Unsorted, the rows come as the report prints them: per n, then
        // over every n, each group in the file's order.
        const QStringList configs{"auto", "cut1", "cut5", "reverse"}, ns{"8", "10", "wszystkie"};
        QCOMPARE(table->model()->rowCount(), 12);
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            QCOMPARE(cell(table, r, 0), configs[r % 4]);
            QCOMPARE(cell(table, r, 1), ns[r / 4]);
        }
        QVERIFY(column(table, QStringLiteral("n")) == 1);
        for (int r = 0; r < table->model()->rowCount(); ++r)
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                if (c == 1) continue;  // the n of the group, a title line in the printed report
                const QString text = cell(table, r, c);
                QVERIFY2(printed.contains(text), qPrintable(text));
            }

        const int best = column(table, QStringLiteral("czas [s]"));
        QVERIFY(best >= 0);
        table->sortByColumn(best, Qt::DescendingOrder);
        for (int r = 1; r < table->model()->rowCount(); ++r)
            QVERIFY(cell(table, r - 1, best).toDouble() >= cell(table, r, best).toDouble());

        // Seeds are up to ten digits: sorted as texts "9…" would come after "1…".
        QTableView* runs = browser_->runsTable();
        const int seed = column(runs, QStringLiteral("ziarno"));
        runs->sortByColumn(seed, Qt::AscendingOrder);
        for (int r = 1; r < runs->model()->rowCount(); ++r)
            QVERIFY(cell(runs, r - 1, seed).toULongLong() <= cell(runs, r, seed).toULongLong());
    }

    void figuresShowValuesAndExport()
    {
        const auto& views = browser_->figureViews();
        QVERIFY(views.size() >= 4);
        QCOMPARE(views.size(), browser_->figures().size());
        // Every figure tells its values on hover: items with their tooltip,
        // or curves that take it from the point nearest the mouse.
        for (QGraphicsView* v : views) {
            QVERIFY(v->scene());
            browser_->tabs()->setCurrentWidget(v->parentWidget());
            QVERIFY(QTest::qWaitForWindowExposed(v->window()));
            bool tip = false;
            for (QGraphicsItem* item : v->scene()->items()) {
                if (tip) break;
                tip = !item->toolTip().isEmpty();
                auto* curve = dynamic_cast<QGraphicsPathItem*>(item);
                if (tip || !curve || !item->acceptHoverEvents()) continue;
                const QPoint at = v->mapFromScene(item->mapToScene(curve->path().pointAtPercent(0.5)));
                for (const QPoint p : {at + QPoint(1, 0), at}) {  // the first enters, the second moves
                    QMouseEvent move(QEvent::MouseMove, p, v->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                                     Qt::NoModifier);
                    QApplication::sendEvent(v->viewport(), &move);
                }
                tip = !item->toolTip().isEmpty();
            }
            QVERIFY2(tip, qPrintable(v->objectName()));
        }
        const QString base = dir_.path() + QStringLiteral("/figura");
        QVERIFY(browser_->exportFigure(0, base + QStringLiteral(".svg")));
        QVERIFY(browser_->exportFigure(0, base + QStringLiteral(".pdf")));
        QFile svg(base + QStringLiteral(".svg")), pdf(base + QStringLiteral(".pdf"));
        QVERIFY(svg.open(QIODevice::ReadOnly) && svg.readAll().contains("<svg"));
        QVERIFY(pdf.open(QIODevice::ReadOnly) && pdf.read(5) == "%PDF-");
        QVERIFY(boxes_.shown.empty());
        QVERIFY(!browser_->exportFigure(0, base + QStringLiteral(".gif")));
        QCOMPARE(boxes_.shown.size(), std::size_t(1));
        boxes_.shown.clear();
    }

    void filtersTheRuns()
    {
        QTableView* runs = browser_->runsTable();
        QCOMPARE(runs->model()->rowCount(), 8);
        browser_->configFilter()->setCurrentIndex(browser_->configFilter()->findText(QStringLiteral("cut5")));
        QCOMPARE(runs->model()->rowCount(), 2);
        browser_->instanceFilter()->setCurrentIndex(1);
        QCOMPARE(runs->model()->rowCount(), 1);
        browser_->configFilter()->setCurrentIndex(0);
        browser_->solverFilter()->setCurrentIndex(browser_->solverFilter()->findText(QStringLiteral("reverse")));
        QCOMPARE(runs->model()->rowCount(), 1);
        QCOMPARE(cell(runs, 0, column(runs, QStringLiteral("GCmax"))), QStringLiteral("–"));
        // Only the statuses the runs have are offered.
        QCOMPARE(browser_->statusFilter()->count(), 2);
        browser_->statusFilter()->setCurrentIndex(browser_->statusFilter()->findText(QStringLiteral("ok")));
        QCOMPARE(runs->model()->rowCount(), 1);
        for (QComboBox* box : {browser_->instanceFilter(), browser_->configFilter(), browser_->solverFilter(),
                               browser_->statusFilter()})
            box->setCurrentIndex(0);
        QCOMPARE(runs->model()->rowCount(), 8);
    }

    // Every built-in configuration (the automatic cut point among them) on
    // both n: the main window's result fields show the stored values.
    void replaysBuiltInRunsInTheMainWindow()
    {
        const lab::Store store(store_, lab::Store::Mode::Read);
        const NumberFormat format = main_->session().format;
        int replayed = 0;
        for (const lab::RunRow& run : store.runs()) {
            if (!run.builtIn()) continue;
            selectRun(run.instance, run.config, run.replicate);
            QSignalSpy finished(main_.get(), &qt::MainWindow::commandFinished);
            QVERIFY(browser_->replaySelected());
            // While it computes, a second replay is refused with a box.
            QVERIFY(main_->commandRunning());
            QVERIFY(!browser_->replaySelected());
            QCOMPARE(boxes_.shown.size(), std::size_t(1));
            QVERIFY(boxes_.shown[0].contains(QStringLiteral("liczy")));
            boxes_.shown.clear();
            QVERIFY(finished.wait(20000));
            const std::string where = run.instance + " " + run.config;
            QCOMPARE(main_->shownText(FieldId::HCmax).toStdString(), numberText(run.outcome.heuristicCmax, format));
            QCOMPARE(main_->shownText(FieldId::GCmax).toStdString(), numberText(run.outcome.gaCmax, format));
            QCOMPARE(main_->shownText(FieldId::SGCmax).toStdString(), numberText(run.outcome.hybridCmax, format));
            QCOMPARE(main_->shownText(FieldId::los), QString::number(run.los));
            QCOMPARE(main_->shownText(FieldId::pmx1), QString::number(run.pmx1));
            QCOMPARE(main_->shownText(FieldId::pmx2), QString::number(run.pmx2));
            QCOMPARE(main_->shownText(FieldId::MaskEdit1), QString::number(run.n));
            ++replayed;
        }
        QCOMPARE(replayed, 6);
        QVERIFY(boxes_.shown.empty());
    }

    void showsAnExternalOrderInTheSchedule()
    {
        const lab::Store store(store_, lab::Store::Mode::Read);
        for (const lab::RunRow& run : store.runs()) {
            if (run.builtIn() || run.n != 10) continue;
            // A double click on its row.
            selectRun(run.instance, run.config, run.replicate);
            QTableView* runs = browser_->runsTable();
            browser_->tabs()->setCurrentWidget(runs->parentWidget());
            const int row = runs->selectionModel()->selectedRows().front().row();
            runs->clearSelection();
            QVERIFY(QTest::qWaitForWindowExposed(browser_));
            const QPoint at = runs->visualRect(runs->model()->index(row, 0)).center();
            // The first click of a double click, then the second.
            QTest::mouseClick(runs->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(runs->viewport(), Qt::LeftButton, {}, at);
            qt::ScheduleWindow* schedule = main_->charts()->scheduleWindow();
            QVERIFY(schedule->isVisible());
            const auto& rows = schedule->view()->rows();
            QCOMPARE(rows.size(), std::size_t(1));
            QCOMPARE(static_cast<int>(rows[0].bars.size()), 10);
            for (int i = 0; i < 10; ++i) QCOMPARE(rows[0].bars[i].job, 9 - i);
            QCOMPARE(rows[0].bars.back().end, run.outcome.cmax);
            QCOMPARE(main_->shownText(FieldId::MaskEdit1), QStringLiteral("10"));
            schedule->close();
            return;
        }
        QFAIL("no external run");
    }

    // A file that is not a store, one of a newer schema and one that does
    // not exist: the store's own message in a box, and the window keeps
    // what it showed.
    void refusesWhatIsNotAStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("newer") << "newer";
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("hostile") << "hostile";
    }
    void refusesWhatIsNotAStore()
    {
        QFETCH(QString, kind);
        const QString path = dir_.path() + QStringLiteral("/zly-") + kind + QStringLiteral(".sqlite");
        if (kind == QStringLiteral("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("n=8\nto nie jest baza\n");
        } else if (kind == QStringLiteral("newer") || kind == QStringLiteral("hostile")) {
            QVERIFY(QFile::copy(QString::fromStdString(store_), path));
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            // A run whose order is not a permutation of its instance's jobs.
            const char* sql = kind == QStringLiteral("newer") ? "PRAGMA user_version = 99"
                                                              : "UPDATE runs SET ga_order = '0 0 1 2 3 4 5 6' "
                                                                "WHERE replicate = 0 AND config = 'auto'";
            QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        }
        QString expected;
        try {
            // What learnsched-lab report says of it.
            lab::Store s(path.toStdString(), lab::Store::Mode::Read);
            lab::buildReport(s);
        } catch (const std::exception& e) {
            expected = QString::fromUtf8(e.what());
        }
        QVERIFY(!expected.isEmpty());
        const int rows = browser_->runsTable()->model()->rowCount();
        QVERIFY(!browser_->openStore(path));
        QCOMPARE(boxes_.shown.size(), std::size_t(1));
        QCOMPARE(boxes_.shown[0], expected);
        boxes_.shown.clear();
        QVERIFY(browser_->isVisible());
        QCOMPARE(browser_->runsTable()->model()->rowCount(), rows);
        // From the menu's item: the box, and no window.
        QVERIFY(!main_->openResultsFile(path));
        QCOMPARE(boxes_.shown.size(), std::size_t(1));
        QCOMPARE(boxes_.shown[0], expected);
        boxes_.shown.clear();
        QVERIFY(browser_->windowTitle().contains(QStringLiteral("przegląd")));
    }

    // The store grows under the browser (a writer adds a replication): it
    // rereads it only when the file has changed, keeping the sort and the
    // selected run.
    void rereadsAGrowingStore()
    {
        QVERIFY(browser_->refreshTimer()->isActive());
        QCOMPARE(browser_->refreshTimer()->interval(), qt::ResultsBrowser::kRefreshMs);
        QVERIFY(!browser_->refresh());
        QTableView* runs = browser_->runsTable();
        const int seed = column(runs, QStringLiteral("ziarno"));
        runs->sortByColumn(seed, Qt::DescendingOrder);
        std::string instance;
        for (const auto& i : browser_->storeView()->instances)
            if (i.jobs.n == 10) instance = i.id;
        selectRun(instance, "cut1", 0);
        const lab::RunId before = *browser_->selectedRun();

        runInto(dir_.path(), store_, 2);
        QSignalSpy reread(browser_, &qt::ResultsBrowser::reread);
        QVERIFY(browser_->refresh());
        QVERIFY(!browser_->refresh());  // one reading at a time
        QVERIFY(reread.wait(20000));
        QCOMPARE(reread.front().front().toBool(), true);
        QCOMPARE(runs->model()->rowCount(), 16);
        QVERIFY(browser_->header()->text().contains(QStringLiteral("przebiegi: 16 z 16")));
        QCOMPARE(runs->horizontalHeader()->sortIndicatorSection(), seed);
        QCOMPARE(runs->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        for (int r = 1; r < runs->model()->rowCount(); ++r)
            QVERIFY(cell(runs, r - 1, seed).toULongLong() >= cell(runs, r, seed).toULongLong());
        QVERIFY(browser_->selectedRun() == before);
        QVERIFY(!browser_->refresh());
    }

    void cleanupTestCase() { main_.reset(); }
};

QTEST_MAIN(ResultsBrowserTest)
#include "results_browser_test.moc"
