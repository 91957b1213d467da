#pragma once

#include "log/event_log_entries.h"
#include "log/log_export.h"

#include <QString>

#include <atomic>
#include <functional>

class QIODevice;

struct LogFileSaved {
    enum Outcome { Saved, Cancelled, Failed };
    Outcome outcome;
    // The system's reason, when it failed.
    QString reason;
};

// Writes a file at path, all or nothing: write fills a new file beside it, which takes
// the name only once write has returned true and the file is complete, so a full disk, a
// refused folder or a cancel leaves whatever was there before. May run on any thread.
LogFileSaved saveAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                            const std::atomic<bool>& cancelled);

// Writes the span's entries, every entry unless told otherwise, to the file at path, all
// or nothing, as saveAtomically does.
LogFileSaved saveLogFile(const QString& path, const EventLogEntries& entries, LogFileFormat format,
                         std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled,
                         const LogSpan& span = {});
