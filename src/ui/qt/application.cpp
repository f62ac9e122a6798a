#include "ui/qt/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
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

QIcon programIcon()
{
    // The package installs the icon into the hicolor theme, where a theme of
    // the desktop's own may replace it; a copy built into the program shows
    // when it is not installed.
    return QIcon::fromTheme(QStringLiteral("learnsched"), QIcon(QStringLiteral(":/icons/learnsched.svg")));
}

void identifyProgram()
{
    QApplication::setApplicationName(applicationTitle());
    // Every window without an icon of its own (the main window, the chart
    // windows, the dialogs) shows the program's.
    QApplication::setWindowIcon(programIcon());
    // The desktop entry's name, by which a task bar finds the entry's name
    // and icon for the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("learnsched"));
}

bool installPolishTranslations(QTranslator& translator)
{
    if (!translator.load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

int runApplication(int& argc, char** argv, const ApplicationHooks& hooks)
{
    const QtMessageHandler previous = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    identifyProgram();
    // The window speaks Polish, and so do the toolkit's own texts (the
    // fields' context menus) where the translations are installed; without
    // them they stay in English.
    QTranslator translator;
    installPolishTranslations(translator);

    DialogMessageBoxes dialogs;
    MessageBoxes& boxes = hooks.boxes ? *hooks.boxes : dialogs;
    try {
        MainWindow window(boxes);
        window.show();
        if (hooks.started) hooks.started(window);
        QApplication::exec();
    } catch (const std::exception& e) {
        boxes.showErrorBox(nullptr, applicationTitle(), QString::fromStdString(errorBoxText(e.what())), true);
    } catch (...) {
        boxes.showErrorBox(nullptr, applicationTitle(), QString(), true);
    }
    return 0;
}

}  // namespace learnsched::qt
