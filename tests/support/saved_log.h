#pragma once

// What the tests of the log's formats and saves share: entries the device sent a second
// apart, what a format writes of them, and a file to find intact after a failed save.

#include "log/event_log.h"
#include "log/log_export.h"
#include "log/log_file_save.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>

// 2026-12-22 11:46:17.042 UTC.
inline constexpr qint64 kSomeTime = 1'797'939'977'042;

// Entries the device sent as the log keeps them, each received a second after the one
// before.
inline EventLogEntries storeOf(const QStringList& entries) {
    EventLog log;
    for (qsizetype i = 0; i < entries.size(); ++i)
        log.append(entries[i], kSomeTime + 1000 * i);
    return log.snapshot();
}

inline QByteArray written(const EventLogEntries& entries, LogFileFormat format,
                          const LogSpan& span = {}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::atomic<qsizetype> done{0};
    const std::atomic<bool> cancelled{false};
    if (!writeLog(buffer, entries, format, done, cancelled, span))
        return "write failed";
    return buffer.data();
}

inline QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("no file");
}

// A folder holding log.txt with an old log in it, and a log long enough that a save of
// it writes more than once.
class SaveOverOldLog {
public:
    SaveOverOldLog() {
        QFile old(path());
        old.open(QIODevice::WriteOnly);
        old.write("the old log\n");
        QStringList entries;
        for (int i = 0; i < 50'000; ++i)
            entries.append(QStringLiteral("Weight: %1.0 g\r\n").arg(i));
        m_store = storeOf(entries);
    }

    QString folder() const { return m_folder.path(); }
    QString path() const { return m_folder.filePath(QStringLiteral("log.txt")); }

    LogFileSaved save(const QString& target, bool cancel = false) {
        std::atomic<qsizetype> done{0};
        const std::atomic<bool> cancelled{cancel};
        return saveLogFile(target, m_store, LogFileFormat::Text, done, cancelled);
    }

    // The old file is as it was, and no part of the new one is left beside it.
    bool oldLogIntact() const {
        return contentsOf(path()) == "the old log\n" &&
               QDir(folder()).entryList(QDir::Files) == QStringList{"log.txt"};
    }

private:
    QTemporaryDir m_folder;
    EventLogEntries m_store;
};
