#include "log_file_save.h"

#include <QSaveFile>

LogFileSaved saveLogFile(const QString& path, const EventLogEntries& entries, LogFileFormat format,
                         std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {LogFileSaved::Failed, file.errorString()};
    const bool written = writeLog(file, entries, format, done, cancelled);
    // The new file goes with the QSaveFile unless it is committed.
    if (cancelled.load())
        return {LogFileSaved::Cancelled, {}};
    if (!written)
        return {LogFileSaved::Failed, file.errorString()};
    if (!file.commit())
        return {LogFileSaved::Failed, file.errorString()};
    return {LogFileSaved::Saved, {}};
}
