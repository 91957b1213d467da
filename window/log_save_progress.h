#pragma once

#include "log/log_file_save.h"

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// Work on the log for a worker thread: it counts the entries it has done in done, stops
// soon after cancelled is set, and says whether it ran to its end.
using LogWork =
    std::function<bool(std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled)>;

// Runs work over entries entries on a worker thread while the window goes on: entries
// still arrive and are drawn. Work that takes longer than a moment shows its progress
// in a dialog over the window, with the given text, whose Cancel stops it. Returns once
// the work has ended: true when it ran to its end and was not cancelled; what the work
// throws is thrown from here. Closing the window or the window it belongs to (by their
// close buttons too, though the dialog blocks them) or quitting the program stops it too,
// for the work must not outlive the window; a window that goes once it is closed goes
// once the work is over.
bool runWithProgress(QWidget* window, const QString& text, qsizetype entries, const LogWork& work);

// Saves the span's entries, every entry unless told otherwise, to path in that way: a save
// that is stopped leaves no file behind.
LogFileSaved saveWithProgress(QWidget* window, const QString& path, const EventLogEntries& entries,
                              LogFileFormat format, const LogSpan& span = {});

// Throws a save's failure for the error report, naming the file and the system's reason;
// returns when it did not fail.
void throwIfFailed(const LogFileSaved& saved, const QString& path);
