#pragma once

// What the tests of reopened recordings share: files written as the recorder and the saves
// write them, and the log read back from them.

#include "log/event_log.h"
#include "log/local_time_text.h"
#include "log/recording_reader.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// What the terminal writes before the port of a connect.
inline const QString kConnectText = QStringLiteral("Connected to com port ");

// A line of a log file: the time as the machine's local time, a tab, the text and LF.
inline QByteArray logLine(qint64 time, const QByteArray& text) {
    QByteArray line;
    LocalTimeText times;
    times.append(time, line);
    return line + '\t' + text + '\n';
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The log read back from the files at paths, or the part of them given, and what the read
// came to.
struct ReadBack {
    explicit ReadBack(const QStringList& paths, bool cancel = false,
                      const RecordingsPart& part = {}) {
        const std::atomic<bool> cancelled{cancel};
        read = readRecordings(paths, *log, kConnectText, done, cancelled, part);
    }

    std::unique_ptr<EventLog> log = std::make_unique<EventLog>();
    RecordingsRead read;
    std::atomic<qsizetype> done{0};
};
