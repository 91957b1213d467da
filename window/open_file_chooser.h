#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Asks the user which files to open: the caption, the folder to start in and the file-type
// filter in; the chosen paths out, several at once, none when the user gave up.
using OpenFilesChooser = std::function<QStringList(QWidget* parent, const QString& caption,
                                                   const QString& folder, const QString& filter)>;

// The platform's own open dialog.
QStringList askForOpenFiles(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter);
