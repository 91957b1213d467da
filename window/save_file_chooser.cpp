/*
 * Proposes a path for a save, asks the user for the final one and remembers its folder for the
 * next dialog. The remembering wrapper swaps only the folder of a proposal, so the file name stays
 * the caller's.
 */
#include "window/save_file_chooser.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

QString proposedSavePath(const QString& namePrefix, const QString& suffix) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt may name no documents folder, or one that does not exist.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return QDir(folder).filePath(namePrefix + stamp + suffix);
}

QString askForSaveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                       const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filter);
}

QStringList askForOpenFiles(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

SaveFileChooser startingInLastFolder(SaveFileChooser chooseFile) {
    // Copies of the returned std::function share this one folder through the pointer.
    auto lastFolder = std::make_shared<QString>();
    return [chooseFile = std::move(chooseFile), lastFolder](QWidget* parent, const QString& caption,
                                                            const QString& proposedPath,
                                                            const QString& filter) {
        QString proposed = proposedPath;
        if (!lastFolder->isEmpty() && QDir(*lastFolder).exists())
            proposed = QDir(*lastFolder).filePath(QFileInfo(proposedPath).fileName());
        const QString path = chooseFile(parent, caption, proposed, filter);
        // Cancel keeps the old folder; a chosen path counts before anything is written.
        if (!path.isEmpty())
            *lastFolder = QFileInfo(path).absolutePath();
        return path;
    };
}
