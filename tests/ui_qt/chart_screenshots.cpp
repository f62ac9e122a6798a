// Draws the two chart windows after the default first "Oblicz" and the
// enumeration into PNG files: the pictures of the charts that docs/window.md
// shows. scripts/screenshot runs it under a virtual X server.
//
//   chart_screenshots EVOLUTION.png SCHEDULE.png [SAVED-FOLDER]
//
// With SAVED-FOLDER, also writes what "Zapisz jako…" writes for each window
// there, as PNG and SVG.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "ui/qt/application.h"
#include "ui/qt/chart_windows.h"
#include "ui/qt/main_window.h"

using learnsched::qt::MainWindow;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s EVOLUTION.png SCHEDULE.png [SAVED-FOLDER]\n", argv[0]);
        return 2;
    }
    const QString evolutionOut = QString::fromLocal8Bit(argv[1]);
    const QString scheduleOut = QString::fromLocal8Bit(argv[2]);
    const QString savedFolder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    bool saved = false;
    int finished = 0;

    learnsched::qt::ApplicationHooks hooks;
    hooks.started = [&](MainWindow& w) {
        QObject::connect(&w, &MainWindow::commandFinished, &w, [&] {
            if (++finished == 1) {
                w.button2()->click();
                return;
            }
            learnsched::qt::ChartWindows& charts = *w.charts();
            charts.evolutionAction()->trigger();
            charts.scheduleAction()->trigger();
            charts.evolutionWindow()->move(40, 40);
            charts.scheduleWindow()->move(80, 420);
            QTimer::singleShot(800, &w, [&] {
                learnsched::qt::ChartWindow* windows[] = {charts.evolutionWindow(), charts.scheduleWindow()};
                saved = windows[0]->grab().save(evolutionOut, "PNG") && windows[1]->grab().save(scheduleOut, "PNG");
                if (!savedFolder.isEmpty()) {
                    QDir().mkpath(savedFolder);
                    for (auto* c : windows) {
                        for (const char* suffix : {".png", ".svg"})
                            saved = c->saveAs(QDir(savedFolder).filePath(c->objectName() + QString::fromLatin1(suffix))) &&
                                    saved;
                    }
                }
                QApplication::quit();
            });
        });
        QTimer::singleShot(500, &w, [&w] { w.button1()->click(); });
    };
    learnsched::qt::runApplication(argc, argv, hooks);
    if (!saved) std::fprintf(stderr, "could not write the pictures\n");
    return saved ? 0 : 1;
}
