/*
 * Blocks in Qt's modal dialog for picking several files; Cancel gives an empty list.
 */
#include "window/open_file_chooser.h"

#include <QFileDialog>

QStringList askForOpenFiles(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}
