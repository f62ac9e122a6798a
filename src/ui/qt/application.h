// Start and end of the application: the toolkit's application object, the
// main window and the message loop.
#pragma once

#include <functional>

class QIcon;
class QTranslator;

namespace learnsched::qt {

class MainWindow;
class MessageBoxes;

struct ApplicationHooks {
    // Shows the boxes instead of real message boxes (tests).
    MessageBoxes* boxes = nullptr;
    // Runs once the window has been shown, before the message loop.
    std::function<void(MainWindow&)> started;
};

// The program's icon: the installed one from the icon theme, else the copy
// built into the program.
QIcon programIcon();
// Names the running application, gives its windows the program's icon and
// tells the desktop which desktop entry (learnsched.desktop) they belong to.
void identifyProgram();

// Installs the toolkit's own Polish texts (qtbase_pl) into the running
// application; false where they are not installed. The translator must
// outlive its use.
bool installPolishTranslations(QTranslator& translator);

// Runs the application and returns its exit code, which is 0 in every case:
// the window closed, or an error during start-up, shown in a box.
int runApplication(int& argc, char** argv, const ApplicationHooks& hooks = {});

}  // namespace learnsched::qt
