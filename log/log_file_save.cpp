/*
 * Turns a writer's plain true or false into saved, cancelled or failed, around a QSaveFile; a log
 * save is that routine with writeLog as its writer.
 */
#include "log/log_file_save.h"

#include <QSaveFile>

LogFileSaved saveAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                            const std::atomic<bool>& cancelled) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {LogFileSaved::Failed, file.errorString()};
    // writeLog returns false for a cancel as well as for a failure, so the flag is looked at
    // before the result; a cancel set after the last entry still drops a complete file.
    const bool written = write(file);
    // The new file goes with the QSaveFile unless it is committed.
    if (cancelled.load())
        return {LogFileSaved::Cancelled, {}};
    if (!written)
        return {LogFileSaved::Failed, file.errorString()};
    if (!file.commit())
        return {LogFileSaved::Failed, file.errorString()};
    return {LogFileSaved::Saved, {}};
}

LogFileSaved saveLogFile(const QString& path, const EventLogEntries& entries, LogFileFormat format,
                         std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled,
                         const LogSpan& span) {
    return saveAtomically(
        path,
        [&](QIODevice& file) { return writeLog(file, entries, format, done, cancelled, span); },
        cancelled);
}
