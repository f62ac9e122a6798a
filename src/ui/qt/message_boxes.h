// How the window shows its message boxes. The window only decides the
// caption and the text; the boxes themselves go through this interface so
// that the widget tests can record them instead of blocking on them.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace learnsched::qt {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A box with the error icon and one OK button; returns when the user
    // has closed it, or closeBoxes closed it. Always called on the window's
    // thread. A modal box blocks every other window of the application (the
    // field rules' boxes). The boxes of a running command are not modal:
    // the window keeps other input away itself, and still takes a request
    // to close.
    virtual void showErrorBox(QWidget* parent, const QString& caption, const QString& text, bool modal) = 0;
    // Closes every box this shows, as if OK had been pressed.
    virtual void closeBoxes() {}
};

// The boxes the user sees.
class DialogMessageBoxes final : public MessageBoxes {
public:
    void showErrorBox(QWidget* parent, const QString& caption, const QString& text, bool modal) override;
    void closeBoxes() override;

private:
    QList<QPointer<QMessageBox>> open_;
};

// The text as a box shows it: words longer than a line get break
// opportunities (zero-width spaces), so a long typed text wraps instead of
// running past the box's right edge. Shorter texts are returned unchanged.
QString wrappableText(const QString& text);

// The caption of the error boxes: the application's title.
QString applicationTitle();
// The caption of the power function's reports: the executable's file name.
QString executableFileName();

}  // namespace learnsched::qt
