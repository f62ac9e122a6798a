#include "ui/qt/application.h"

#include <QApplication>
#include <cstdio>
#include <exception>
#include <memory>

#include "ui/form.h"
#include "ui/qt/main_window.h"
#include "ui/qt/message_boxes.h"

namespace learnsched::qt {

namespace {

// A fatal message while the toolkit starts (no display to connect to, most
// often) would abort the process; it ends it with exit code 0 instead, like
// every other start-up failure.
void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::_Exit(0);
    }
}

}  // namespace

int runApplication(int& argc, char** argv, const ApplicationHooks& hooks)
{
    const QtMessageHandler previous = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(applicationTitle());

    DialogMessageBoxes dialogs;
    MessageBoxes& boxes = hooks.boxes ? *hooks.boxes : dialogs;
    try {
        MainWindow window(boxes);
        window.show();
        if (hooks.started) hooks.started(window);
        QApplication::exec();
    } catch (const std::exception& e) {
        boxes.showErrorBox(nullptr, applicationTitle(), QString::fromStdString(errorBoxText(e.what())));
    } catch (...) {
        boxes.showErrorBox(nullptr, applicationTitle(), QString());
    }
    return 0;
}

}  // namespace learnsched::qt
