#pragma once

#include "log/local_time_text.h"
#include "log/recording_file_calls.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// What a RecordingWriter keeps to besides its fixed rules; tests give their own.
struct RecordingWriterOptions {
    using Clock = std::chrono::steady_clock;

    // The free space a recording leaves its disk, for the system and the user's other
    // programs; with none, the disk is not looked at.
    qint64 keepFree = 100'000'000;
    // The writer's sense of time, which its rules are kept by: the steady clock, or in
    // tests one they move by hand. Read on both threads.
    std::function<Clock::time_point()> now = Clock::now;
};

// Writes recordings to disk on a thread of its own, so that the window never waits for a
// disk.
//
// The window hands it, in order, the start of a recording, each entry of the log as it
// comes and the recording's end. Handing over only appends to a queue, under a lock that
// the writer holds for nothing but taking the queue whole; no lock is held while writing.
// The writer takes the queue in turns, at least kWriteGap apart, so that a flood is
// written in batches rather than an entry at a time while a reading now and then is
// written as it comes: each entry is in the system's buffers within kWriteGap of its hand-
// over, and on the disk within kSyncAfter and the time the sync takes. An entry goes to the
// file as "Save Log As…" writes it (appendLogLines). At its end a recording is written,
// synced and closed, and so is the one that runs when the writer goes.
//
// A file that can't be made, a write or a sync that fails, a file or folder that is no
// longer where it was, a disk that would be left with less than the free space to keep, or
// a queue that grew past kMostQueued because the disk fell behind: each stops the
// recording and is told once, with the system's reason. A write that fails part-way is
// cut back to its last whole line first, so that the file never holds half a line followed
// by more. Entries that come after a failure are dropped until the next recording starts,
// which tries again.
class RecordingWriter {
public:
    using Options = RecordingWriterOptions;
    using Clock = Options::Clock;

    static constexpr std::chrono::milliseconds kWriteGap{25};
    // Short of the second allowed by what a sync may take to return on a busy disk; while
    // readings come, that is about a sync a second, the dearest of the writer's calls.
    static constexpr std::chrono::milliseconds kSyncAfter{800};
    // How much a flood writes before it is synced sooner, so that no sync, the one at the
    // end among them, has long to wait for the disk.
    static constexpr qint64 kMostUnsynced = 4 << 20;
    // How much text may wait for a disk that is slower than the log, some seconds of a
    // flood.
    static constexpr qint64 kMostQueued = 64 << 20;

    // What became of a recording, told in the order it happened.
    struct Report {
        enum Kind { Started, Ended, Failed };
        Kind kind;
        // The recording's file.
        QString path;
        // Why it failed, in the system's words where the system refused.
        QString reason;
        // Whether a failed recording had started: its file was made and holds what was
        // written before the failure.
        bool hadStarted = false;
    };
    // Runs on the writer's thread.
    using Tell = std::function<void(const Report&)>;

    // Starts the writer's thread, which tells of each recording through tell.
    explicit RecordingWriter(Tell tell, Options options = {});
    // Writes what was handed over, ends the recording that runs (synced and closed) and
    // ends the thread, before it returns.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Starts a recording in folder, which is made when missing, in a new file named name
    // and ".log", or name, "-2" and ".log" and so on when there is one of that name. Ends
    // the one that runs first.
    void start(const QString& folder, const QString& name);
    // Appends an entry of the log, its UTF-8 text received at receivedAt (milliseconds
    // since the epoch), to the recording that runs; with none, it is dropped.
    void append(qint64 receivedAt, QByteArrayView utf8);
    // Ends the recording that runs: what is left of it is written and synced and the file
    // closed.
    void end();

private:
    struct Item {
        enum Kind : std::uint8_t { Start, Entry, End, FellBehind };
        Kind kind;
        qint64 receivedAt = 0;
        QByteArray text;
        QString folder;
        QString name;
    };

    // Queues item, its text counted against what may wait.
    void hand(Item item);
    void run();
    void waitForTurn(std::unique_lock<std::mutex>& lock);
    std::optional<Clock::time_point> syncDue() const;
    void take(Item& item);
    void open(const QString& folder, const QString& name);
    void writeOut();
    // Whether the disk keeps its free space with bytes more on it; the reason when not.
    bool leavesFree(qint64 bytes, QString& reason);
    void syncNow();
    void close();
    void fail(const QString& reason);
    void tell(Report::Kind kind, const QString& reason = {}, bool hadStarted = false);

    Tell m_tell;
    Options m_options;
    RecordingFileCalls& m_calls = recordingFileCalls();

    // Shared with the window, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Item> m_queue;
    qint64 m_queuedBytes = 0;
    // When the oldest entry of the queue was handed over.
    Clock::time_point m_queuedSince;
    bool m_ending = false;

    // The writer's own.
    qintptr m_file = RecordingFileCalls::kInvalidFile;
    QString m_folder;
    QString m_path;
    qint64 m_fileSize = 0;
    qint64 m_syncedSize = 0;
    // What the disk had free when last looked at, less what was written since.
    qint64 m_freeLeft = 0;
    bool m_freeLooked = false;
    // The entries formatted and not yet written, whole lines only.
    QByteArray m_out;
    LocalTimeText m_times;
    Clock::time_point m_lastTurn;
    // When the oldest entry not yet on the disk was handed over.
    std::optional<Clock::time_point> m_unsyncedSince;

    std::thread m_thread;
};
