#pragma once

// What the recorder's tests share: a clock they move by hand, the file calls made to fail
// as a disk does, and a log followed by a recorder, with what it told and what "Save Log
// As…" would write of the same entries.

#include "log/connection_recorder.h"
#include "log/event_log.h"
#include "log/log_export.h"
#include "tests/support/saved_log.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

// A clock for the writer's rules that moves only when the test moves it.
class HandClock {
public:
    RecordingWriter::Clock::time_point now() const {
        return RecordingWriter::Clock::time_point(std::chrono::nanoseconds(m_ns.load()));
    }
    void advance(std::chrono::milliseconds by) { m_ns += std::chrono::nanoseconds(by).count(); }
    RecordingWriterOptions options() {
        return {0, [this] {
                    return now();
                }};
    }

private:
    // Far from the clock's zero, which the writer's first turn counts from.
    std::atomic<qint64> m_ns{1'000'000'000'000'000};
};

// The file calls in use while it lives, with the system's back afterwards. Each entry it
// replaces calls the system's as a disk would that does what the test sets here: the test's
// settings are read on the writer's thread.
class FakeDisk {
public:
    FakeDisk()
        : m_before(recordingFileCalls()) {
        s_bytesWritten = 0;
        s_room = std::numeric_limits<qint64>::max();
        s_syncs = 0;
        s_bytesSynced = 0;
        s_syncFails = false;
        s_createFails = false;
        s_free = std::numeric_limits<qint64>::max();
        s_writesHeld = false;
        RecordingFileCalls& calls = recordingFileCalls();
        calls.write = write;
        calls.sync = sync;
        calls.create = create;
        calls.freeBytes = freeBytes;
    }
    ~FakeDisk() { recordingFileCalls() = m_before; }
    FakeDisk(const FakeDisk&) = delete;
    FakeDisk& operator=(const FakeDisk&) = delete;

    static QString fullReason() { return QStringLiteral("No space left on device (test)"); }
    static QString refusedReason() { return QStringLiteral("Access is denied (test)"); }
    static QString syncReason() { return QStringLiteral("Input/output error (test)"); }

    // What the writes have put in the files, in all.
    static inline std::atomic<qint64> s_bytesWritten;
    // How many more bytes the disk takes: a write beyond them is cut short, the next one
    // refused.
    static inline std::atomic<qint64> s_room;
    static inline std::atomic<int> s_syncs;
    // What had been written when the last sync returned.
    static inline std::atomic<qint64> s_bytesSynced;
    static inline std::atomic<bool> s_syncFails;
    static inline std::atomic<bool> s_createFails;
    static inline std::atomic<qint64> s_free;
    // Writes wait while it is set, as on a disk that has stopped answering.
    static inline std::atomic<bool> s_writesHeld;

private:
    static qint64 write(qintptr file, const char* data, qint64 size, QString& reason) {
        while (s_writesHeld)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 take = std::min(size, s_room.load());
        if (take <= 0) {
            reason = fullReason();
            return -1;
        }
        const qint64 written = RecordingFileCalls::systemWrite(file, data, take, reason);
        if (written > 0) {
            s_room -= written;
            s_bytesWritten += written;
        }
        return written;
    }
    static bool sync(qintptr file, QString& reason) {
        if (s_syncFails) {
            reason = syncReason();
            return false;
        }
        const qint64 written = s_bytesWritten;
        const bool synced = RecordingFileCalls::systemSync(file, reason);
        s_bytesSynced = written;
        ++s_syncs;
        return synced;
    }
    static qintptr create(const QString& path, QString& reason) {
        if (s_createFails) {
            reason = refusedReason();
            return RecordingFileCalls::kInvalidFile;
        }
        return RecordingFileCalls::systemCreate(path, reason);
    }
    static qint64 freeBytes(const QString& folder, QString& reason) {
        const qint64 free = RecordingFileCalls::systemFreeBytes(folder, reason);
        return free < 0 ? free : std::min(free, s_free.load());
    }

    RecordingFileCalls m_before;
};

// A log followed by a recorder into a folder of its own, and a copy of the log that is
// never cleared: what the recordings must hold is what "Save Log As…" writes of its
// entries.
class RecordedLog {
public:
    explicit RecordedLog(RecordingWriterOptions options = {0, RecordingWriter::Clock::now},
                         const QString& folder = {})
        : m_folder(folder.isEmpty() ? m_scratch.filePath(QStringLiteral("data/recordings"))
                                    : folder)
        , recorder(&log, m_folder, std::move(options)) {}

    // Appends an entry to the log and its copy, a second after the one before.
    void add(const QString& text, EntryKind kind = EntryKind::Received, const QString& port = {}) {
        const qint64 time = kSomeTime + 1000 * m_copy.size();
        log.append(text, time, kind, port);
        m_copy.append(text, time, kind, port);
    }
    // Appends a connect to port, as the window does; returns the entry's place in the copy.
    qsizetype connect(const QString& port = QStringLiteral("/dev/ttyUSB0")) {
        add(QStringLiteral("Connected to com port ") + port, EntryKind::Connect, port);
        return m_copy.size() - 1;
    }
    // What "Save Log As…" writes of the copy's entries from first to end - 1.
    QByteArray savedAs(qsizetype first, qsizetype end = std::numeric_limits<qsizetype>::max()) {
        LogSpan span;
        span.first = first;
        span.end = end;
        return written(m_copy.snapshot(), LogFileFormat::Text, span);
    }
    const QString& folder() const { return m_folder; }
    QStringList files() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }
    QByteArray contents(const QString& name) const {
        return contentsOf(QDir(m_folder).filePath(name));
    }
    qsizetype size() const { return m_copy.size(); }

private:
    QTemporaryDir m_scratch;
    QString m_folder;
    EventLog m_copy;

public:
    EventLog log;
    ConnectionRecorder recorder;
    QSignalSpy started{&recorder, &ConnectionRecorder::started};
    QSignalSpy ended{&recorder, &ConnectionRecorder::ended};
    QSignalSpy failed{&recorder, &ConnectionRecorder::failed};
};
