// Start and end of the application: the toolkit's application object, the
// main window and the message loop.
#pragma once

#include <functional>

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

// Installs the toolkit's own Polish texts (qtbase_pl) into the running
// application; false where they are not installed. The translator must
// outlive its use.
bool installPolishTranslations(QTranslator& translator);

// Runs the application and returns its exit code, which is 0 in every case:
// the window closed, or an error during start-up, shown in a box.
int runApplication(int& argc, char** argv, const ApplicationHooks& hooks = {});

}  // namespace learnsched::qt
