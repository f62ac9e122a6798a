/*
 * Shows message boxes and returns only when each has been closed, after giving long words places
 * to break. A box on display is listed in open_, which is how closeBoxes, called from inside the
 * waiting event loop, can end the wait.
 */
#include "ui/qt/message_boxes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>

namespace learnsched::qt {

namespace {
// Characters of one word a line of the box holds before it may break.
constexpr int kLongestWord = 60;
}  // namespace

QString wrappableText(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / kLongestWord);
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kLongestWord) {
            // The break goes in before the 61st character, which then counts as the first of the
            // next run; a word of exactly 60 gets none.
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

void DialogMessageBoxes::showErrorBox(QWidget* parent, const QString& caption, const QString& text, bool modal)
{
    QMessageBox box(QMessageBox::Critical, caption, wrappableText(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    open_.append(&box);
    if (modal) {
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } else {
        box.setWindowModality(Qt::NonModal);
        // This local loop does the waiting that exec() does for a modal box; finished, which
        // done() also emits, ends it.
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        loop.exec();
    }
    open_.removeAll(&box);
}

void DialogMessageBoxes::closeBoxes()
{
    for (const QPointer<QMessageBox>& box : open_)
        if (box) box->done(QMessageBox::Ok);
}

QString applicationTitle() { return QStringLiteral("learnsched"); }

QString executableFileName()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? applicationTitle() : QFileInfo(path).fileName();
}

}  // namespace learnsched::qt
