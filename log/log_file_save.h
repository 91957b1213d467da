#pragma once

#include "event_log_store.h"
#include "log_export.h"

#include <QString>

#include <atomic>

struct LogFileSaved {
    enum Outcome { Saved, Cancelled, Failed };
    Outcome outcome;
    // The system's reason, when it failed.
    QString reason;
};

// Writes the entries to the file at path, all or nothing: into a new file beside it,
// which takes the name only once it is complete, so a full disk, a refused folder or a
// cancel leaves whatever was there before. May run on any thread.
LogFileSaved saveLogFile(const QString& path, const EventLogEntries& entries, LogFileFormat format,
                         std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled);
