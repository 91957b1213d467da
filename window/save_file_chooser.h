#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The seams of the platform's file dialogs, so that tests choose files without one.

// Asks the user where to save: the caption, the proposed path and the file-type filter
// in; the chosen path out, empty when the user gave up.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QString& proposedPath, const QString& filter)>;

// The platform's own save dialog.
QString askForSaveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                       const QString& filter);

// The chooser, each of whose dialogs starts in the folder of the last save made through
// it while that folder is there. Nothing is kept between runs.
SaveFileChooser startingInLastFolder(SaveFileChooser chooseFile);

// Where a save dialog starts when nothing was saved yet, and the name it proposes: the name prefix,
// the time now in a form every file system takes, and the suffix.
QString proposedSavePath(const QString& namePrefix, const QString& suffix);

// Asks the user which files to open: the caption, the folder to start in and the file-type
// filter in; the chosen paths out, several at once, none when the user gave up.
using OpenFilesChooser = std::function<QStringList(QWidget* parent, const QString& caption,
                                                   const QString& folder, const QString& filter)>;

// The platform's own open dialog.
QStringList askForOpenFiles(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter);
