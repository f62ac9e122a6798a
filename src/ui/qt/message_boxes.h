// How the window shows its message boxes. The window only decides the
// caption and the text; the boxes themselves go through this interface so
// that the widget tests can record them instead of blocking on them.
#pragma once

#include <QString>

class QWidget;

namespace learnsched::qt {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A modal box with the error icon and one OK button; returns when the
    // user has closed it. Always called on the window's thread.
    virtual void showErrorBox(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The boxes the user sees.
class DialogMessageBoxes final : public MessageBoxes {
public:
    void showErrorBox(QWidget* parent, const QString& caption, const QString& text) override;
};

// The caption of the error boxes: the application's title.
QString applicationTitle();
// The caption of the power function's reports: the executable's file name.
QString executableFileName();

}  // namespace learnsched::qt
