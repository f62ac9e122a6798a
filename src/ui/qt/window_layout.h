// The window's layout: every group, field, picture, the status bar and the
// menu, arranged as the users know them, without any behaviour.
#pragma once

#include <array>

#include "ui/form.h"

class QAction;
class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

namespace learnsched::qt {

// The widgets the window maps to TForm1.
struct WindowWidgets {
    // The widget that shows each field: a QLineEdit for the fields the user
    // can type into, a QLabel for the result labels.
    std::array<QWidget*, kFieldCount> controls{};
    // The caption above each job field: a1..a20, then e1..e20.
    std::array<QLabel*, 2 * kMaxJobs> jobCaptions{};
    QPushButton* button1 = nullptr;
    QPushButton* button2 = nullptr;
    QPushButton* losuj = nullptr;
    std::array<QAction*, 4> presets{};  // par1..par4
    QAction* openInstance = nullptr;  // "Otwórz instancję…"
    QAction* saveInstance = nullptr;  // "Zapisz instancję…"
    QAction* openResults = nullptr;   // "Otwórz wyniki eksperymentu…"
    QAction* koniec = nullptr;
    QAction* info = nullptr;
};

// Builds the whole window into `window` (title, font, central widget, status
// bar, menu, keyboard order; the focus in `los`) and returns its widgets.
WindowWidgets buildWindowLayout(QMainWindow& window);

}  // namespace learnsched::qt
