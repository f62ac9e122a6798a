// Widget tests of the chart windows of the "Widok" menu on the offscreen
// platform: what they show after the compute commands, hovering, saving
// and that they never block the main window.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QImage>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QScreen>
#include <QChart>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>
#include <memory>
#include <vector>

#include "model/instance.h"
#include "model/number_text.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "ui/charts.h"
#include "ui/qt/chart_windows.h"
#include "ui/qt/main_window.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/text.h"
#include "trace_of_run.h"

using namespace learnsched;
using learnsched::qt::ChartWindows;
using learnsched::qt::MainWindow;
using learnsched::testing::traceOfRun;

namespace {

class RecordingBoxes final : public qt::MessageBoxes {
public:
    void showErrorBox(QWidget*, const QString&, const QString& text, bool) override { shown.push_back(text); }
    std::vector<QString> shown;
};

using learnsched::qt::q;

}  // namespace

class ChartWindowsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RecordingBoxes> boxes_;
    std::unique_ptr<MainWindow> w_;

    ChartWindows& charts() { return *w_->charts(); }
    // The window's session.
    ProblemState& problem() { return w_->session().problem; }
    std::uint32_t randomState() { return w_->session().random.state(); }

    void click(QWidget* widget)
    {
        QWidget* top = widget->window();
        const QPoint at = widget->mapTo(top, widget->rect().center());
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    }

    // Runs a compute button as the user does and waits for its end. Use
    // through PRESS, which ends the test when this fails.
    void press(QPushButton* button)
    {
        QSignalSpy finished(w_.get(), &MainWindow::commandFinished);
        click(button);
        // A short command can end while the click is still being delivered.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QVERIFY(boxes_->shown.empty());
    }

    // The optimum row alone, the jobs in their order, job 2 with a time
    // far below zero (0 - 10 * 102: from 700 back to -320).
    qt::ScheduleWindow* showJob2Negative()
    {
        problem().a[2] = 0.0f;
        problem().e[2] = 100;
        problem().L[2] = 1.0f;
        problem().b[2] = 10.0f;
        ChartResults results;
        results.enumerated = true;
        results.enumerationInstance = instanceOf(problem());
        results.optimum.order = chartOrderOf(identitySequence<JobSequence>());
        charts().scheduleAction()->trigger();
        qt::ScheduleWindow* schedule = charts().scheduleWindow();
        schedule->setResults(results);
        return schedule;
    }

    static QList<QPointF> points(const std::vector<EvolutionSeries::Point>& s)
    {
        QList<QPointF> l;
        for (const auto& p : s) l.append(QPointF(p.generation, p.value));
        return l;
    }

#define PRESS(button)                                                                                   \
    do {                                                                                                \
        press(button);                                                                                  \
        if (QTest::currentTestFailed()) return;                                                         \
    } while (false)

private slots:
    void init()
    {
        QLocale::setDefault(QLocale::c());
        boxes_ = std::make_unique<RecordingBoxes>();
        w_ = std::make_unique<MainWindow>(*boxes_);
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    }

    void cleanup()
    {
        w_.reset();
        boxes_.reset();
    }

    // "Widok" after "Opcje"; each item opens its own non-modal window,
    // once, and the main window stays the one that takes input.
    void menuOpensNonModalWindows()
    {
        QStringList top;
        for (QAction* a : w_->menuBar()->actions()) top << a->text();
        QCOMPARE(top, (QStringList{QStringLiteral("&Plik"), QStringLiteral("Opcje"), QStringLiteral("Widok"),
                                   QStringLiteral("Info")}));
        QStringList items;
        for (QAction* a : charts().menu()->actions()) items << a->text();
        QCOMPARE(items, (QStringList{QStringLiteral("Przebieg ewolucji"), QStringLiteral("Harmonogram")}));

        charts().evolutionAction()->trigger();
        charts().scheduleAction()->trigger();
        qt::EvolutionWindow* evolution = charts().evolutionWindow();
        qt::ScheduleWindow* schedule = charts().scheduleWindow();
        QVERIFY(QTest::qWaitForWindowExposed(evolution));
        QVERIFY(QTest::qWaitForWindowExposed(schedule));
        QCOMPARE(evolution->windowTitle(), QStringLiteral("Przebieg ewolucji"));
        QCOMPARE(schedule->windowTitle(), QStringLiteral("Harmonogram"));
        for (QWidget* c : {static_cast<QWidget*>(evolution), static_cast<QWidget*>(schedule)}) {
            QVERIFY(c->isWindow());
            QCOMPARE(c->windowModality(), Qt::NonModal);
        }
        QVERIFY(!QApplication::activeModalWidget());
        // Nothing to show yet.
        QVERIFY(evolution->series().empty());
        QVERIFY(schedule->view()->rows().empty());
        QCOMPARE(evolution->bestSeries()->count(), 0);

        // Opening again shows the same window.
        charts().scheduleAction()->trigger();
        QCOMPARE(charts().scheduleWindow(), schedule);

        // The main window goes on working beside them.
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        const QString before = w_->shownText(aField(0));
        click(w_->losujButton());
        QVERIFY(w_->shownText(aField(0)) != before);
    }

    // After the first "Oblicz" and the enumeration, on the default
    // instance: the rows are the shown schedules, each ending at the value
    // its field shows; the series are the run's trace and the optimum line
    // is the enumeration's value.
    void seriesFollowTheLastRun()
    {
        charts().evolutionAction()->trigger();
        charts().scheduleAction()->trigger();
        qt::EvolutionWindow* evolution = charts().evolutionWindow();
        qt::ScheduleWindow* schedule = charts().scheduleWindow();
        QVERIFY(QTest::qWaitForWindowActive(schedule));
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));

        const ProblemState before = problem();
        const std::uint32_t randomBefore = randomState();
        PRESS(w_->button1());
        PRESS(w_->button2());

        const ChartResults results = chartResultsOf(w_->form().lastRun().get(), w_->form().lastEnumeration().get());
        QVERIFY(results.computed && results.enumerated);
        const std::vector<GanttRow>& rows = schedule->view()->rows();
        QCOMPARE(rows.size(), 4u);
        const FieldId values[] = {FieldId::HCmax, FieldId::GCmax, FieldId::SGCmax, FieldId::PZCmax};
        const FieldId orders[] = {FieldId::wynikh, FieldId::wynik1, FieldId::wynikhg, FieldId::wynikpz};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows[i].bars.size(), 10u);
            QCOMPARE(q(numberText(rows[i].bars.back().end)), w_->shownText(values[i]));
            QString jobs;
            for (const GanttBar& bar : rows[i].bars) jobs += QStringLiteral("  %1").arg(bar.job);
            QCOMPARE(w_->shownText(orders[i]).trimmed(), jobs.trimmed());
            for (int b = 0; b < 10; ++b) QVERIFY(!schedule->view()->barRect(i, b).isEmpty());
        }

        // The trace the window follows is the run's own, and the run's trace
        // is that of its population, recomputed here independently.
        const std::vector<TracePoint>& trace = results.trace;
        const std::vector<TracePoint> recomputed = traceOfRun(before, randomBefore);
        QCOMPARE(trace.size(), 21u);
        QCOMPARE(recomputed.size(), trace.size());
        for (std::size_t g = 0; g < trace.size(); ++g) {
            QCOMPARE(trace[g].generation, recomputed[g].generation);
            QCOMPARE(trace[g].best, recomputed[g].best);
            QCOMPARE(trace[g].mean, recomputed[g].mean);
            QCOMPARE(trace[g].worst, recomputed[g].worst);
        }
        QCOMPARE(q(numberText(trace.back().best)), w_->shownText(FieldId::GCmax));
        QCOMPARE(q(numberText(trace.back().worst)), w_->shownText(FieldId::G4Cmax));
        const EvolutionSeries expected = evolutionSeries(results);
        QCOMPARE(evolution->bestSeries()->points(), points(expected.best));
        QCOMPARE(evolution->meanSeries()->points(), points(expected.mean));
        QCOMPARE(evolution->worstSeries()->points(), points(expected.worst));
        for (int g = 0; g <= 20; ++g) {
            QCOMPARE(evolution->bestSeries()->at(g), QPointF(g, static_cast<double>(trace[g].best)));
            QCOMPARE(evolution->meanSeries()->at(g).y(), trace[g].mean);
            QCOMPARE(evolution->worstSeries()->at(g).y(), static_cast<double>(trace[g].worst));
        }
        QVERIFY(evolution->optimumSeries()->isVisible());
        QCOMPARE(evolution->optimumSeries()->points(),
                 (QList<QPointF>{{0, static_cast<double>(results.optimum.cmax)},
                                 {20, static_cast<double>(results.optimum.cmax)}}));
        QCOMPARE(q(numberText(results.optimum.cmax)), w_->shownText(FieldId::PZCmax));
        QCOMPARE(evolution->generationAxis()->titleText(), QStringLiteral("Pokolenie"));
        QVERIFY(evolution->cmaxAxis()->titleText().startsWith(QStringLiteral("Cmax")));
        QVERIFY(evolution->cmaxAxis()->min() <= results.optimum.cmax);
        QVERIFY(evolution->cmaxAxis()->max() >= trace.front().worst);

        // Another instance: the optimum belongs to the old one and leaves
        // both windows.
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QLineEdit* a1 = w_->edit(aField(0));
        a1->setFocus(Qt::TabFocusReason);
        a1->selectAll();
        QTest::keyClicks(a1, QStringLiteral("381"));
        PRESS(w_->button1());
        QCOMPARE(schedule->view()->rows().size(), 3u);
        QVERIFY(!charts().evolutionWindow()->series().optimum);
        QVERIFY(!evolution->optimumSeries()->isVisible());
    }

    // Hovering a bar shows its job, start, processing time and end.
    void hoverShowsTheBar()
    {
        PRESS(w_->button2());
        charts().scheduleAction()->trigger();
        qt::GanttView* view = charts().scheduleWindow()->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        QCOMPARE(view->rows().size(), 1u);
        const GanttBar& bar = view->rows()[0].bars[3];
        const QPoint at = view->barRect(0, 3).center().toPoint();
        QCOMPARE(view->toolTipAt(at), q(ganttBarText(bar, w_->session().format)));
        QVERIFY(view->toolTipAt(QPoint(2, view->height() - 2)).isEmpty());

        QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), q(ganttBarText(bar, w_->session().format)));
        QVERIFY(QToolTip::text().startsWith(QStringLiteral("Zadanie %1 (a%2, e%2)\nPoczątek: ").arg(bar.job).arg(bar.job + 1)));
        QToolTip::hideText();
    }

    // A job whose time comes out negative is drawn from its end back to its
    // start; the scale takes in every bar.
    void negativeTimesDrawBackwards()
    {
        qt::ScheduleWindow* schedule = showJob2Negative();
        QVERIFY(QTest::qWaitForWindowExposed(schedule));
        qt::GanttView* view = schedule->view();
        const GanttBar& bar = view->rows()[0].bars[2];
        QVERIFY(bar.processingTime < 0);
        const QRectF box = view->barRect(0, 2);
        QVERIFY(box.width() > 1);
        QVERIFY(qAbs(box.right() - view->barRect(0, 1).right()) < 1e-6);  // starts where job 1 ended
        QVERIFY(qAbs(box.left() - view->barRect(0, 3).left()) < 1e-6);    // job 3 starts at its end
        for (int i = 0; i < 10; ++i) {
            const QRectF b = view->barRect(0, i);
            QVERIFY(b.left() >= 0 && b.right() <= view->width());
        }
        if (const QString out = qEnvironmentVariable("LEARNSCHED_CHART_PICTURE"); !out.isEmpty())
            QVERIFY(schedule->saveAs(out));
    }

    // Where a chart window opens: beside the main window where the screen
    // has room (right, else left, below, above), whole if it can, smaller
    // (not below its smallest size) if it must, clear of the other chart
    // window; where nothing fits, at least below the main window's title
    // and menu bar, made shorter to stay on the screen.
    void placeBeside_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("other");
        QTest::addColumn<QRect>("place");
        const QRect wide(0, 0, 1920, 1080);
        QTest::newRow("right") << QRect(0, 0, 700, 600) << QSize(820, 560) << wide << QRect()
                               << QRect(708, 0, 820, 560);
        QTest::newRow("left") << QRect(1200, 30, 700, 600) << QSize(820, 560) << wide << QRect()
                              << QRect(372, 30, 820, 560);
        QTest::newRow("below, whole rather than smaller on the right")
            << QRect(0, 0, 700, 600) << QSize(820, 400) << QRect(0, 0, 1280, 1024) << QRect() << QRect(0, 608, 820, 400);
        QTest::newRow("above") << QRect(0, 500, 700, 500) << QSize(820, 400) << QRect(0, 0, 1280, 1024) << QRect()
                               << QRect(0, 92, 820, 400);
        QTest::newRow("clear of the other") << QRect(0, 0, 700, 600) << QSize(980, 400) << wide
                                            << QRect(708, 0, 820, 560) << QRect(0, 608, 980, 400);
        QTest::newRow("screen with a panel") << QRect(100, 40, 700, 600) << QSize(820, 560) << QRect(0, 30, 1920, 1050)
                                             << QRect() << QRect(808, 40, 820, 560);
        QTest::newRow("smaller, right of a centred window")
            << QRect(606, 244, 708, 592) << QSize(822, 580) << wide << QRect() << QRect(1322, 244, 598, 580);
        QTest::newRow("smaller, left of it beside the other")
            << QRect(606, 244, 708, 592) << QSize(982, 340) << wide << QRect(1322, 244, 598, 580)
            << QRect(0, 244, 598, 340);
        QTest::newRow("no room") << QRect(0, 0, 690, 590) << QSize(820, 560) << QRect(0, 0, 800, 600) << QRect()
                                 << QRect(0, 50, 800, 550);
        // Above would cover the least, were it not over the menu bar.
        QTest::newRow("no room, over the lower part")
            << QRect(287, 236, 708, 592) << QSize(982, 276) << QRect(0, 0, 1280, 1024) << QRect()
            << QRect(287, 748, 982, 276);
    }

    void placeBeside()
    {
        QFETCH(QRect, main);
        QFETCH(QSize, size);
        QFETCH(QRect, screen);
        QFETCH(QRect, other);
        QFETCH(QRect, place);
        const QRect titleAndMenu(main.topLeft(), QSize(main.width(), 50));
        std::vector<QRect> others;
        if (!other.isNull()) others.push_back(other);
        QCOMPARE(qt::placeBeside(main, titleAndMenu, size, QSize(500, 340), screen, others), place);
    }

    // Opened by their shortcuts, the windows keep clear of the main
    // window's menu bar and stay on the screen.
    void windowsOpenBesideTheMainWindow()
    {
        // Ctrl+2 works from the chart window Ctrl+1 opened as well.
        QTest::keyClick(w_.get(), Qt::Key_1, Qt::ControlModifier);
        QVERIFY(QTest::qWaitForWindowActive(charts().evolutionWindow()));
        QTest::keyClick(charts().evolutionWindow(), Qt::Key_2, Qt::ControlModifier);
        QMenuBar* bar = w_->menuBar();
        const QRect menu(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        for (QWidget* c : {static_cast<QWidget*>(charts().evolutionWindow()),
                           static_cast<QWidget*>(charts().scheduleWindow())}) {
            QVERIFY(QTest::qWaitForWindowExposed(c));
            QVERIFY2(!c->frameGeometry().intersects(menu), qPrintable(c->windowTitle()));
            QVERIFY(c->screen()->availableGeometry().contains(c->frameGeometry()));
        }
    }

    // When the rows go from four to three (the enumeration ran on another
    // instance), the window and its pictures lose the fourth row's room.
    void scheduleFitsItsRows()
    {
        ChartResults results;
        results.computed = true;
        results.computeInstance = instanceOf(problem());
        const ChartOrder identity = chartOrderOf(identitySequence<JobSequence>());
        results.heuristic.order = results.genetic.order = results.hybrid.order = results.optimum.order = identity;
        results.enumerated = true;
        results.enumerationInstance = results.computeInstance;
        charts().scheduleAction()->trigger();
        qt::ScheduleWindow* schedule = charts().scheduleWindow();
        QVERIFY(QTest::qWaitForWindowExposed(schedule));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        int fourRows = 0;
        for (const std::size_t rows : {4u, 3u, 4u}) {
            results.enumerated = rows == 4;
            schedule->setResults(results);
            QApplication::processEvents();
            qt::GanttView* view = schedule->view();
            QCOMPARE(view->rows().size(), rows);
            QCOMPARE(view->height(), view->sizeHint().height());
            const QString png = dir.filePath(QStringLiteral("harmonogram.png"));
            QVERIFY(schedule->saveAs(png));
            QCOMPARE(QImage(png).height(), static_cast<int>(view->height() * view->devicePixelRatio()));
            if (rows == 3) QVERIFY(view->height() < fourRows);
            if (rows == 4 && fourRows > 0) QCOMPARE(view->height(), fourRows);
            if (rows == 4) fourRows = view->height();
        }
        QVERIFY(fourRows > 0);
    }

    // The job numbers stand only on bars of positive time wide enough for
    // them, where no other bar runs over them: no two ever overlap. The
    // hover text still names every bar, the one on top where bars overlap.
    void barLabelsNeverOverlap()
    {
        // Job 2 runs back over jobs 0 and 1, and the jobs after it start
        // again over them.
        qt::ScheduleWindow* schedule = showJob2Negative();
        QVERIFY(QTest::qWaitForWindowExposed(schedule));
        qt::GanttView* view = schedule->view();
        const std::vector<GanttBar>& bars = view->rows()[0].bars;
        QVERIFY(bars[2].processingTime < 0);
        QVERIFY(view->barRect(0, 3).intersects(view->barRect(0, 0)));  // after it, bars overlap

        for (const int width : {schedule->width(), view->minimumSizeHint().width()}) {
            schedule->resize(width, schedule->height());
            QApplication::processEvents();
            int shown = 0;
            for (int i = 0; i < 10; ++i) {
                const QRectF label = view->labelRect(0, i);
                if (label.isEmpty()) continue;
                ++shown;
                QVERIFY(bars[i].processingTime > 0);
                QVERIFY(view->barRect(0, i).contains(label));
                for (int k = 0; k < 10; ++k) {
                    if (k == i) continue;
                    QVERIFY2(!view->barRect(0, k).intersects(label), qPrintable(QStringLiteral("%1 %2").arg(i).arg(k)));
                    QVERIFY(!view->labelRect(0, k).intersects(label));
                }
            }
            QVERIFY(shown > 0);
            QVERIFY(view->labelRect(0, 2).isEmpty());
            // Nor do the numbers under the time axis.
            const std::vector<qt::GanttView::Tick> ticks = view->ticks();
            QVERIFY(ticks.size() >= 2);
            const QFontMetricsF metrics(view->font());
            for (std::size_t k = 1; k < ticks.size(); ++k) {
                const double room = ticks[k].x - ticks[k - 1].x;
                QVERIFY2(metrics.horizontalAdvance(ticks[k - 1].text) / 2 + metrics.horizontalAdvance(ticks[k].text) / 2 < room,
                         qPrintable(ticks[k].text));
            }
        }
        // Over job 0, job 2 is drawn on top and named by the hover text.
        const QRectF both = view->barRect(0, 0).intersected(view->barRect(0, 2));
        QVERIFY(!both.isEmpty());
        QCOMPARE(view->toolTipAt(both.center().toPoint()), q(ganttBarText(bars[2], w_->session().format)));
    }

    // However small the windows get, the axis titles stay whole: the
    // chart's own (which the chart would shorten) and the schedule's time
    // axis.
    void axisTitlesStayWhole()
    {
        charts().evolutionAction()->trigger();
        qt::EvolutionWindow* evolution = charts().evolutionWindow();
        QVERIFY(QTest::qWaitForWindowExposed(evolution));
        evolution->resize(100, 100);
        QApplication::processEvents();
        QStringList titles;
        for (QGraphicsItem* item : evolution->chart()->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) titles << text->toPlainText();
        for (const QValueAxis* axis : {evolution->generationAxis(), evolution->cmaxAxis()})
            QVERIFY2(titles.contains(axis->titleText()), qPrintable(titles.join(QLatin1Char('|'))));

        charts().scheduleAction()->trigger();
        qt::ScheduleWindow* schedule = charts().scheduleWindow();
        QVERIFY(QTest::qWaitForWindowExposed(schedule));
        schedule->resize(100, 100);
        QApplication::processEvents();
        qt::GanttView* view = schedule->view();
        QCOMPARE(view->width(), view->minimumSizeHint().width());
        QVERIFY(QFontMetricsF(view->font()).horizontalAdvance(view->axisTitle()) <= view->axisTitleRect().width());
    }

    // "Zapisz jako…" writes PNG and SVG pictures that read back, refuses
    // other names with a box on the chart window alone, and its dialog
    // leaves the main window free.
    void saveAsPngAndSvg()
    {
        PRESS(w_->button1());
        PRESS(w_->button2());
        charts().evolutionAction()->trigger();
        charts().scheduleAction()->trigger();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::pair<qt::ChartWindow*, QString> windows[] = {
            {charts().evolutionWindow(), QStringLiteral("Cmax")},
            {charts().scheduleWindow(), QStringLiteral("Heurystyka")},
        };
        for (const auto& [window, word] : windows) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QString png = dir.filePath(window->objectName() + QStringLiteral(".png"));
            const QString svg = dir.filePath(window->objectName() + QStringLiteral(".svg"));
            QVERIFY(window->saveAs(png));
            QVERIFY(window->saveAs(svg));
            QImage image(png);
            QVERIFY(!image.isNull());
            QCOMPARE(image.size(), window->pictureWidget()->size() * window->pictureWidget()->devicePixelRatio());
            QSvgRenderer renderer(svg);
            QVERIFY(renderer.isValid());
            QCOMPARE(renderer.viewBoxF(), QRectF(QPointF(0, 0), window->pictureWidget()->size()));
            QFile file(svg);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY2(text.contains(word), qPrintable(word));
            QVERIFY(text.contains(QStringLiteral("<title>") + window->windowTitle()));

            // A name that is neither, and a folder that does not exist:
            // refused with a box on the chart window, nothing written.
            for (const QString& bad : {dir.filePath(QStringLiteral("obraz.txt")),
                                       dir.filePath(QStringLiteral("brak/obraz.png"))}) {
                QVERIFY(!window->saveAs(bad));
                QVERIFY(!QFile::exists(bad));
                QMessageBox* box = nullptr;
                QTRY_VERIFY((box = window->findChild<QMessageBox*>()) != nullptr);
                QCOMPARE(box->windowModality(), Qt::WindowModal);
                QVERIFY(box->text().contains(bad));
                box->close();
                delete box;
            }
        }

        // The dialog is modal to its chart window only.
        qt::ChartWindow* schedule = charts().scheduleWindow();
        QCOMPARE(schedule->saveAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
        schedule->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(schedule));
        QTest::keyClick(schedule, Qt::Key_E, Qt::ControlModifier);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = schedule->findChild<QFileDialog*>()) != nullptr);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), (QStringList{QStringLiteral("Obraz PNG (*.png)"),
                                                     QStringLiteral("Grafika SVG (*.svg)")}));
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        const QString before = w_->shownText(aField(0));
        click(w_->losujButton());
        QVERIFY(w_->shownText(aField(0)) != before);
        dialog->reject();
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ChartWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chart_windows_test.moc"
