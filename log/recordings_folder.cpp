/*
 * Appends a fixed subfolder to Qt's generic data location, which carries no application name.
 */
#include "log/recordings_folder.h"

#include <QStandardPaths>

QString recordingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/hx711-terminal/recordings");
}
