#pragma once

#include "log_file_save.h"

class QWidget;

// Saves the span's entries, every entry unless told otherwise, to path on a worker thread
// while the window goes on: entries still arrive and are drawn. A save that takes longer
// than a moment shows its progress in a dialog over the window, whose Cancel stops it and
// leaves no file behind. Returns when the save has ended; a program that quits meanwhile
// cancels it.
LogFileSaved saveWithProgress(QWidget* window, const QString& path, const EventLogEntries& entries,
                              LogFileFormat format, const LogSpan& span = {});

// Throws a save's failure for the error report, naming the file and the system's reason;
// returns when it did not fail.
void throwIfFailed(const LogFileSaved& saved, const QString& path);
