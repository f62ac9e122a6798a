// Draws the window after one compute command into a PNG file: the picture
// of the window that the README shows. scripts/screenshot runs it under a
// virtual X server.
//
//   window_screenshot OUT.png [losuj]
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "ui/qt/application.h"
#include "ui/qt/main_window.h"

using learnsched::qt::MainWindow;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [losuj]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool draw = argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("losuj");
    bool saved = false;
    learnsched::qt::ApplicationHooks hooks;
    hooks.started = [&](MainWindow& w) {
        QObject::connect(&w, &MainWindow::commandFinished, &w, [&] {
            QTimer::singleShot(300, &w, [&] {
                saved = w.grab().save(out, "PNG");
                QApplication::quit();
            });
        });
        QTimer::singleShot(500, &w, [&w, draw] {
            if (draw) w.losujButton()->click();
            w.button1()->click();
        });
    };
    learnsched::qt::runApplication(argc, argv, hooks);
    if (!saved) std::fprintf(stderr, "could not write %s\n", argv[1]);
    return saved ? 0 : 1;
}
