/*
 * Shows the alert in a box that lives on the stack, holding the caller in exec() until the user
 * closes it.
 */
#include "app/setup/MessageBoxAlert.h"

#include <QMessageBox>

void MessageBoxAlert::show(QWidget* parent, const std::string& message, const std::string& detail)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(detail));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
