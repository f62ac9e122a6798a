#include "ui/qt/message_boxes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace learnsched::qt {

void DialogMessageBoxes::showErrorBox(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString applicationTitle() { return QStringLiteral("learnsched"); }

QString executableFileName()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? applicationTitle() : QFileInfo(path).fileName();
}

}  // namespace learnsched::qt
