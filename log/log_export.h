#pragma once

#include "log/event_log_entries.h"
#include "log/local_time_text.h"
#include "log/reading.h"

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <functional>
#include <limits>
#include <optional>

class QIODevice;

// How the log leaves the program: as text for the clipboard, as a log file with the time
// of each entry, or as CSV readings for a spreadsheet. All of it works on the entries'
// UTF-8 bytes, so millions of entries are written without decoding them.

// An entry's text as a log file holds it: a line for each of its lines, the receive time
// (local ISO 8601 with milliseconds), a tab and the line, ended by LF; the entry's own line
// ending left out. A log saved as text and a recording are both made of these.
void appendLogLines(QByteArray& out, LocalTimeText& times, QByteArrayView text, qint64 receivedAt);

// The field as RFC 4180 writes it: quoted, its quotes doubled, when it holds a comma, a
// quote, CR or LF; as it is otherwise.
void appendCsvField(QByteArray& out, QByteArrayView field);

// A field of text from the device: as appendCsvField, but one that begins with =, +, -, @,
// a tab or a CR is written after an apostrophe, so that a spreadsheet shows it as text
// rather than running it as a formula.
void appendCsvText(QByteArray& out, QByteArrayView text);

// The first row of the CSV, without its line end.
inline constexpr char kCsvHeaderRow[] = "time,weight,unit,text";

enum class LogFileFormat {
    // One line a line of each entry: the entry's receive time, a tab and the line, so
    // that every line of the file begins with a time.
    Text,
    // RFC 4180 with the header time,weight,unit,text: one row a reading, that is a line
    // that holds the weight marker of an entry the device sent, at the entry's receive
    // time.
    Csv,
};

// The part of the log a save writes: entries first to end - 1 (end past the last entry
// means all from first) and, when keep is given, in CSV only the readings it keeps.
struct LogSpan {
    qsizetype first = 0;
    qsizetype end = std::numeric_limits<qsizetype>::max();
    std::function<bool(const Reading&)> keep;
};

// The entries as the clipboard takes them: one a line, without their own line endings.
QString clipboardText(const EventLogEntries& entries, qsizetype first, qsizetype count);
// The same, for many entries: counts the entries done in done, and gives nothing once
// cancelled is set.
std::optional<QString> clipboardText(const EventLogEntries& entries, qsizetype first,
                                     qsizetype count, std::atomic<qsizetype>& done,
                                     const std::atomic<bool>& cancelled);

// Writes the span's entries, every entry unless told otherwise, in the given format to
// device. Counts the entries done in done, and stops when cancelled is set. False when
// writing failed or was cancelled.
bool writeLog(QIODevice& device, const EventLogEntries& entries, LogFileFormat format,
              std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled,
              const LogSpan& span = {});
