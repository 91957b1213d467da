#pragma once

#include "log/event_log_entries.h"
#include "log/local_time_parser.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>

// The forms of file the terminal reads its recordings back from.
enum class RecordingFormat {
    // What the recorder and "Save Log As…" write: a line per line of an entry, with the
    // entry's receive time as local ISO 8601 with milliseconds, a tab and the line, ended
    // by LF.
    Log,
    // What the CSV saves write: the header row time,weight,unit,text, then a row per
    // reading (RFC 4180, ended by CR LF), whose text is the line the reading is in.
    Csv,
};

// Why a line of a recording was left out.
enum class UnreadReason : std::uint8_t {
    // The file ends within it: it was cut short there, or is still being written.
    NoLineEnd,
    // It is no line of the file's form: no time and tab, or no row of four fields.
    NotALine,
    // It is not UTF-8 text, or holds NUL: binary bytes.
    NotText,
    // Its local time is one the clock skipped (set forward at the start of summer time).
    NoSuchTime,
    // Its time is before that of the line before.
    OutOfOrder,
    // It is longer than any line the terminal writes.
    TooLong,
};

// One line of a recording as read, on whatever thread: the entry it gives, or why it gives
// none.
struct RecordingLine {
    std::optional<UnreadReason> unread;
    EntryKind kind = EntryKind::Received;
    // Where the entry's text lies in the line.
    qint32 textStart = 0;
    qint32 textSize = 0;
    LocalTimeParser::Instants instants;
};

// Reads one line of a recording of the given form, size bytes at data without its LF; a CSV
// row's text is unquoted where it lies, so that it needs no room of its own. A line of the
// log whose text starts with connectMessage tells of a connect.
RecordingLine readRecordingLine(char* data, qsizetype size, RecordingFormat format,
                                QByteArrayView connectMessage, LocalTimeParser& times);
