// The recording of connections: the CPU it adds to a terminal that takes a reading every
// 100 ms, and a flood from the scale simulator into the log, each recording on and off in
// turns, so that a machine that grows busier or quieter meanwhile weighs on both alike;
// whether the recording of a flood holds every byte of the log; and how long an entry
// waits from entering the log to the return of the sync that puts it on the disk.

#include "app/recording_commands.h"
#include "bench/bench_probe.h"
#include "log/connection_recorder.h"
#include "log/log_export.h"
#include "log/recording_file_calls.h"
#include "tests/support/form_controls.h"
#include "tests/support/process_probe.h"
#include "tests/support/window_fixture.h"
#include "window/log_menu.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QProcess>

#include <mutex>
#include <vector>

namespace {

// Half a minute of readings each way: at ten a second, what the recording adds is a
// fraction of a millisecond a second, and needs many of them to show.
constexpr int kPacedTurns = 6;
constexpr int kPacedTurnMs = 5000;
// A flood fills the log with tens of megabytes a second: a few seconds tell its rate.
constexpr int kFloodTurns = 3;
constexpr int kFloodTurnMs = 3000;

// Each recording's syncs as the writer made them, by the order the files were made in:
// when each returned, and how many bytes of the file it put on the disk. Written on the
// writer's thread.
struct Syncs {
    struct Sync {
        double atMs;
        qint64 bytes;
    };
    std::mutex mutex;
    std::vector<std::vector<Sync>> ofRecording;
    qint64 writtenToFile = 0;
} syncs;

qintptr countedCreate(const QString& path, QString& reason) {
    const std::lock_guard lock(syncs.mutex);
    syncs.ofRecording.emplace_back();
    syncs.writtenToFile = 0;
    return RecordingFileCalls::systemCreate(path, reason);
}

qint64 countedWrite(qintptr file, const char* data, qint64 size, QString& reason) {
    const qint64 written = RecordingFileCalls::systemWrite(file, data, size, reason);
    const std::lock_guard lock(syncs.mutex);
    syncs.writtenToFile += std::max<qint64>(written, 0);
    return written;
}

bool countedSync(qintptr file, QString& reason) {
    qint64 bytes;
    {
        const std::lock_guard lock(syncs.mutex);
        bytes = syncs.writtenToFile;
    }
    const bool synced = RecordingFileCalls::systemSync(file, reason);
    const std::lock_guard lock(syncs.mutex);
    syncs.ofRecording.back().push_back({nowMs(), bytes});
    return synced;
}

// The entries of each recording as they entered the log: when, and where their lines end
// in its file.
struct Entry {
    double atMs;
    qint64 endsAt;
};

class EntryTimes : public QObject {
public:
    EntryTimes(EventLog& log, const ConnectionRecorder& recorder)
        : QObject(&log) {
        connect(&log, &EventLog::appended, this, [this, &log, &recorder](qsizetype index) {
            if (log.kind(index) == EntryKind::Connect) {
                m_recording = recorder.isEnabled();
                if (m_recording)
                    recordings.emplace_back();
            }
            if (!m_recording)
                return;
            m_lines.resize(0);
            appendLogLines(m_lines, m_times, log.utf8(index, m_scratch), log.receivedAt(index));
            const qint64 before = recordings.back().empty() ? 0 : recordings.back().back().endsAt;
            recordings.back().push_back({nowMs(), before + m_lines.size()});
        });
    }
    // The recording has ended: what comes next goes into none.
    void end() { m_recording = false; }
    std::vector<std::vector<Entry>> recordings;

private:
    bool m_recording = false;
    LocalTimeText m_times;
    QByteArray m_lines;
    QByteArray m_scratch;
};

// The longest wait from an entry entering the log to the return of the sync that had its
// lines on the disk, over the recordings given; -1 when an entry was never synced.
double worstSyncDelay(const EntryTimes& entries, size_t first, size_t end) {
    const std::lock_guard lock(syncs.mutex);
    double worst = 0;
    for (size_t r = first; r < end && r < syncs.ofRecording.size(); ++r) {
        const auto& made = syncs.ofRecording[r];
        for (const Entry& entry : entries.recordings[r]) {
            const auto synced = std::find_if(made.begin(), made.end(), [&](const Syncs::Sync& s) {
                return s.bytes >= entry.endsAt;
            });
            if (synced == made.end())
                return -1;
            worst = std::max(worst, synced->atMs - entry.atMs);
        }
    }
    return worst;
}

QAction* recordAction(TForm1& form) {
    for (QAction* action : form.logMenu().menu()->actions())
        if (action->text() == QStringLiteral("Record Connections"))
            return action;
    return nullptr;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done())
        serveEventsFor(10);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    RecordingFileCalls& calls = recordingFileCalls();
    calls.create = countedCreate;
    calls.write = countedWrite;
    calls.sync = countedSync;

    QTemporaryDir noPorts;
    QTemporaryDir data;
    TForm1 form({ownPortList(noPorts)});
    ConnectionRecorder* recorder = addRecordingCommands(form, data.filePath("recordings"));
    int ended = 0;
    QObject::connect(recorder, &ConnectionRecorder::ended, recorder, [&ended] { ++ended; });
    QAction* record = recordAction(form);
    EntryTimes entries(form.eventLog(), *recorder);
    form.show();

    // A scale: a reading every 100 ms, straight into the window's receive handler, so
    // that nothing but the recording differs between the turns. Each turn is a connection
    // of its own, recorded or not.
    CoreShare pacedOn;
    CoreShare pacedOff;
    {
        QTimer reading;
        reading.setTimerType(Qt::PreciseTimer);
        reading.callOnTimeout(&form,
                              [&form] { receive(form, QStringLiteral("Weight: 12.3 g\r\n")); });
        reading.start(100);
        for (int turn = 0; turn < 2 * kPacedTurns; ++turn) {
            const bool on = turn % 2 == 0;
            record->setChecked(on);
            form.eventLog().append(u"Connected to com port bench",
                                   QDateTime::currentMSecsSinceEpoch(), EntryKind::Connect,
                                   QStringLiteral("bench"));
            serveEventsFor(500);
            const double cpuStart = processCpuMs();
            const double wallStart = nowMs();
            serveEventsFor(kPacedTurnMs);
            CoreShare& share = on ? pacedOn : pacedOff;
            share.cpuMs += processCpuMs() - cpuStart;
            share.wallMs += nowMs() - wallStart;
            const int endedBefore = ended;
            recorder->lineStopped(QString());
            entries.end();
            if (on)
                waitUntil([&] { return ended > endedBefore; });
            form.btnClearClick();
        }
    }
    const size_t pacedRecordings = entries.recordings.size();
    const double pacedWorst = worstSyncDelay(entries, 0, pacedRecordings);

    // A flood: the simulator as fast as the pseudo-terminal takes it, a simulator of its own
    // each turn (one connected to again floods at a fraction of its rate).
    QTemporaryDir scratch;
    double floodOnBytes = 0, floodOnMs = 0, floodOffBytes = 0, floodOffMs = 0;
    bool everyByte = true;
    qint64 recordedBytes = 0;
    for (int turn = 0; turn < 2 * kFloodTurns; ++turn) {
        const bool on = turn % 2 == 0;
        const QString port = scratch.filePath(QStringLiteral("ttySCALE%1").arg(turn));
        QProcess scale;
        scale.start(QStringLiteral(SCALE_SIMULATOR),
                    {QStringLiteral("--flood"), QStringLiteral("--link"), port});
        if (!scale.waitForReadyRead(5000))
            return 1;
        ui(form).cbPort->setEditText(port);
        record->setChecked(on);
        form.btnConnectClick();
        serveEventsFor(300);
        const qint64 bytesStart = form.eventLog().utf8Size(0, form.eventLog().size());
        const double wallStart = nowMs();
        serveEventsFor(kFloodTurnMs);
        const double took = nowMs() - wallStart;
        const double bytes =
            double(form.eventLog().utf8Size(0, form.eventLog().size()) - bytesStart);
        (on ? floodOnBytes : floodOffBytes) += bytes;
        (on ? floodOnMs : floodOffMs) += took;
        const int endedBefore = ended;
        form.btnDisconnectClick();
        entries.end();
        if (on) {
            waitUntil([&] { return ended > endedBefore; });
            // The file is what "Save Log As…" writes of the connection's entries.
            QBuffer saved;
            saved.open(QIODevice::WriteOnly);
            std::atomic<qsizetype> done{0};
            const std::atomic<bool> cancelled{false};
            writeLog(saved, form.eventLog().snapshot(), LogFileFormat::Text, done, cancelled);
            const QStringList files =
                QDir(data.filePath("recordings")).entryList(QDir::Files, QDir::Time);
            QFile file(QDir(data.filePath("recordings")).filePath(files.value(0)));
            file.open(QIODevice::ReadOnly);
            const QByteArray contents = file.readAll();
            everyByte = everyByte && contents == saved.data();
            recordedBytes += contents.size();
            file.remove();
        }
        form.btnClearClick();
        scale.terminate();
        scale.waitForFinished(5000);
    }
    const double floodWorst = worstSyncDelay(entries, pacedRecordings, entries.recordings.size());

    const double onMBs = floodOnBytes / floodOnMs / 1000;
    const double offMBs = floodOffBytes / floodOffMs / 1000;
    row("record paced: % of a core added, 10 readings/s",
        number(pacedOn.percent() - pacedOff.percent(), 3),
        QStringLiteral("off %1, on %2")
            .arg(number(pacedOff.percent(), 3), number(pacedOn.percent(), 3)),
        "<= 0.05");
    row("record paced: ms from entry to its sync, worst", number(pacedWorst, 0), "", "<= 1100");
    row("record flood: MB per s into the log, on", number(onMBs, 1),
        QStringLiteral("off %1").arg(number(offMBs, 1)), ">= 90 % of off");
    row("record flood: on / off, %", number(onMBs / offMBs * 100, 1), "", ">= 90");
    row("record flood: the file holds every byte of the log", everyByte ? "yes" : "NO",
        QStringLiteral("%1 MB recorded").arg(number(double(recordedBytes) / 1e6, 1)), "yes");
    row("record flood: ms from entry to its sync, worst", number(floodWorst, 0), "", "<= 1500");
    std::printf("(paced: %d turns of %d s each, on and off; flood: %d turns of %d s each)\n",
                kPacedTurns, kPacedTurnMs / 1000, kFloodTurns, kFloodTurnMs / 1000);
    return 0;
}
