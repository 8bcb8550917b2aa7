/*
 * Builds a new Qt file dialog for each call, runs it modally and turns its selection into an
 * optional path. Cancelling and an empty selection both end as nullopt, so the caller has a single
 * "no folder" case.
 */
#include "app/setup/DialogFolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

std::optional<std::string> DialogFolderChooser::choose(QWidget* parent, const std::string& message,
                                                       const std::string& prompt, const std::string& startFolder)
{
    QFileDialog dialog(parent);
    // Set before the other properties, as Qt asks for this option: the widget dialog is also the
    // one that has a grid layout to extend below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Drives);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
    dialog.setDirectory(QString::fromStdString(startFolder));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Qt's own dialog has no message line: add one under its grid.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* label = new QLabel(QString::fromStdString(message), &dialog);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        // rowCount() is one past the last row index, so the message gets a row of its own; the
        // column span stretches it across the whole dialog.
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    } else {
        dialog.setWindowTitle(QString::fromStdString(message));
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first().toStdString();
}
