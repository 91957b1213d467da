#pragma once

#include "log/recording_line.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <vector>

class EventLog;

// A line left out of a recording, and why.
struct UnreadLine {
    // The file's name, without its folder.
    QString file;
    // Counted from 1.
    qint64 line = 0;
    UnreadReason reason = UnreadReason::NotALine;
};

// What reading recordings came to: the lines left out are counted, and the first of them
// named.
struct RecordingsRead {
    enum Outcome { Read, Cancelled, Failed };
    static constexpr qsizetype kMostNamed = 100;

    Outcome outcome = Read;
    // When it failed: the file and the system's reason.
    QString failure;
    // The files' paths in the order they were read, and how many bytes of each were.
    QStringList files;
    std::vector<qint64> sizes;
    qint64 unreadCount = 0;
    // The first kMostNamed of them, in the order read.
    std::vector<UnreadLine> unread;
};

// What readRecordings reads of the files, and who takes the entries from the log.
struct RecordingsPart {
    // For each path, how many of its bytes to read: what it held when it was read before
    // (RecordingsRead::sizes), which a file still being recorded has outgrown since. Empty:
    // all there is.
    std::vector<qint64> sizes;
    // The entries received at these times, both included, go into the log; the others
    // are read as before and left out.
    qint64 from = std::numeric_limits<qint64>::min();
    qint64 to = std::numeric_limits<qint64>::max();
    // When set, called on the log's thread whenever some lines have gone into the log: it
    // may take the entries and clear the log, which then fills on from empty.
    std::function<void(EventLog& log)> taken;
};

// Reads recordings back into a log of their own, which the plot shows as it shows the
// live one: the recorder's files, the log files of "Save Log As…", and the CSV files of the
// readings' saves, told apart by the CSV's header row (see RecordingFormat).
//
// A line of a log file is an entry at its time: a connect when its text starts with
// connectMessage, naming the port after it, or else text the device sent; a CSV row is an
// entry of its text column at its time. A file that does not start with a connect gets one
// at its first time, which names the port its name ends in (2026-12-22T14-05-09_COM3.log),
// or else the name, so that the start of every file is marked.
//
// The files go in in the order of their first lines' times, a file whose first line tells
// none last; each holds what it held when its read began, so that a file still being
// recorded reads as it is at that moment. The log's times never go back: a line whose time
// is before the one before is left out. A local time the clock showed twice (the hour
// repeated at the end of summer time) is the earlier instant unless that one would go back;
// so the repeated hour reads in order, as it was recorded. No line is guessed at: one that
// can't be read is left out and told (UnreadReason).
//
// The files are read and their lines parsed on worker threads, a megabyte at a time, and
// the log is filled on the calling thread, which owns log (empty at first). done counts
// the kibibytes read; the read stops soon after cancelled is set. A file that can't be
// opened, one shorter than the size part gives it, or a log that can take no more, ends
// it as Failed.
RecordingsRead readRecordings(const QStringList& paths, EventLog& log,
                              const QString& connectMessage, std::atomic<qsizetype>& done,
                              const std::atomic<bool>& cancelled, const RecordingsPart& part = {});

// How many kibibytes readRecordings counts up to for the files at paths.
qsizetype recordingsKiB(const QStringList& paths);

// "3 lines not understood"; empty when every line was.
QString unreadSummary(const RecordingsRead& read);
// The lines named, one a line ("2026-12-22T14-05-09_COM3.log, line 17: a time before the
// line before"), and how many more there are.
QString unreadDetails(const RecordingsRead& read);
