#pragma once

#include "event_log_store.h"

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>

class QIODevice;

// How the log leaves the program: as text for the clipboard, as a log file with the time
// of each entry, or as CSV readings for a spreadsheet. All of it works on the entries'
// UTF-8 bytes, so millions of entries are written without decoding them.

// The entry's text without its own line ending: trailing CR and LF dropped, any others
// kept.
QByteArrayView withoutLineEnd(QByteArrayView entry);

// What follows the first "Weight:" in an entry: the number (optional sign, decimal
// point) and the word right after it. Either is empty when it isn't there.
struct Reading {
    QByteArrayView weight;
    QByteArrayView unit;
};
Reading readingIn(QByteArrayView entry);

// The field as RFC 4180 writes it: quoted, its quotes doubled, when it holds a comma, a
// quote, CR or LF; as it is otherwise.
void appendCsvField(QByteArray& out, QByteArrayView field);

enum class LogFileFormat {
    // One line an entry: its receive time, a tab and its text.
    Text,
    // RFC 4180 with the header time,weight,unit,text: one row an entry that holds the
    // weight marker.
    Csv,
};

// The entries as the clipboard takes them: one a line, without their own line endings.
QString clipboardText(const EventLogEntries& entries, qsizetype first, qsizetype count);

// Writes every entry in the given format to device. Counts the entries done in done,
// and stops when cancelled is set. False when writing failed or was cancelled.
bool writeLog(QIODevice& device, const EventLogEntries& entries, LogFileFormat format,
              std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled);
