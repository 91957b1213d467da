// The recorder on every system: what a recording holds and where, when it is written and
// synced, and what a disk that fails leaves of it, through the file calls' seam.

#include "log/connection_recorder.h"
#include "log/recording_name.h"
#include "log/recordings_folder.h"
#include "tests/support/recording_fixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QStringList kReadings{
    QStringLiteral("Weight: 12.5 g\r\n"),
    QStringLiteral("Weight: 62.0 g\r\nWeight: 63.0 g\r\nWeight: 64.0 g"),
    QStringLiteral("Вес, Weight: 5,0 г\r\n"),
    QString(),
    QStringLiteral("tare done\r"),
};

// The name a recording of a connect at entry index of RecordedLog gets, with its port.
QString nameAt(qsizetype index, const QString& port) {
    return recordingName(kSomeTime + 1000 * index, port) + QStringLiteral(".log");
}

} // namespace

class TestConnectionRecorder : public QObject {
    Q_OBJECT

private slots:
    void nameOfARecording_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("a device under /dev") << "/dev/ttyUSB0"
                                             << "ttyUSB0";
        QTest::newRow("a name alone") << "COM3"
                                      << "COM3";
        QTest::newRow("a Windows device path") << "\\\\.\\COM10"
                                               << "COM10";
        QTest::newRow("by id, with colons") << "/dev/serial/by-id/usb-1a86:7523-if00"
                                            << "usb-1a86_7523-if00";
        QTest::newRow("what Windows refuses") << "a<b>c\"d|e?f*g"
                                              << "a_b_c_d_e_f_g";
        QTest::newRow("control characters") << QStringLiteral("tty\tUSB\n0") << "tty_USB_0";
        QTest::newRow("a path that ends in a slash") << "/dev/"
                                                     << "";
    }

    // The connect's local time to the second and the port's last path component, with
    // nothing in it that a Windows file name refuses.
    void nameOfARecording() {
        QFETCH(QString, port);
        QFETCH(QString, device);
        const qint64 at = QDateTime(QDate(2026, 12, 22), QTime(14, 5, 9, 42)).toMSecsSinceEpoch();
        QCOMPARE(recordingName(at, port), QStringLiteral("2026-12-22T14-05-09_") + device);
    }

    // The user's data folder of the system: $XDG_DATA_HOME, ~/.local/share by default, or
    // %LOCALAPPDATA%.
    void recordingsFolderOfTheSystem() {
#ifdef _WIN32
        QCOMPARE(QDir::toNativeSeparators(recordingsFolder()),
                 qEnvironmentVariable("LOCALAPPDATA") +
                     QStringLiteral("\\hx711-terminal\\recordings"));
#else
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", "/somewhere/data");
        QCOMPARE(recordingsFolder(), QStringLiteral("/somewhere/data/hx711-terminal/recordings"));
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(recordingsFolder(),
                 QDir::homePath() + QStringLiteral("/.local/share/hx711-terminal/recordings"));
        if (!before.isNull())
            qputenv("XDG_DATA_HOME", before);
#endif
    }

    // A connection from its connect entry to its close: the file is what "Save Log As…"
    // writes of those entries, in a folder made for it. Clearing the log and a line that
    // hangs up leave it going; what comes before the connect is none of it.
    void recordsAConnection() {
        RecordedLog recorded;
        recorded.add(QStringLiteral("before the connect"), EntryKind::Message);
        const qsizetype connect = recorded.connect();
        for (const QString& reading : kReadings)
            recorded.add(reading);
        recorded.log.clear();
        recorded.add(QStringLiteral("Weight: 1 g\r\n"));
        recorded.recorder.lineStopped(QStringLiteral("the line hung up"));
        recorded.add(QStringLiteral("the last entry"), EntryKind::Message);
        const qsizetype end = recorded.size();
        recorded.recorder.lineStopped(QString());
        QTRY_COMPARE(recorded.ended.size(), 1);
        recorded.add(QStringLiteral("after the close"));

        const QString name = nameAt(connect, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(recorded.files(), QStringList{name});
        const QString path = QDir::toNativeSeparators(QDir(recorded.folder()).filePath(name));
        QCOMPARE(recorded.started.value(0).value(0).toString(), path);
        QCOMPARE(recorded.ended.value(0).value(0).toString(), path);
        QCOMPARE(recorded.contents(name), recorded.savedAs(connect, end));
        QVERIFY(recorded.failed.isEmpty());
    }

    // Each connect starts a file of its own, also when the line was not closed between
    // them, and also within one second, as a reset does.
    void eachConnectItsOwnFile() {
        RecordedLog recorded;
        const qsizetype first = recorded.connect();
        recorded.add(kReadings[0]);
        const qsizetype second = recorded.connect(QStringLiteral("COM3"));
        recorded.add(kReadings[1]);
        recorded.recorder.lineStopped(QString());
        const qsizetype third = recorded.connect(QStringLiteral("COM3"));
        recorded.add(kReadings[2]);
        recorded.recorder.lineStopped(QString());
        QTRY_COMPARE(recorded.ended.size(), 3);

        QCOMPARE(recorded.contents(nameAt(first, QStringLiteral("/dev/ttyUSB0"))),
                 recorded.savedAs(first, second));
        QCOMPARE(recorded.contents(nameAt(second, QStringLiteral("COM3"))),
                 recorded.savedAs(second, third));
        QCOMPARE(recorded.contents(nameAt(third, QStringLiteral("COM3"))), recorded.savedAs(third));
        QCOMPARE(recorded.files().size(), 3);
    }

    // Two connects in the same second: the second file gets "-2" before its ".log".
    void connectsInOneSecond() {
        RecordedLog recorded;
        const qint64 at = kSomeTime;
        const auto connect = [&] {
            recorded.log.append(u"Connected to com port COM3", at, EntryKind::Connect,
                                QStringLiteral("COM3"));
            recorded.recorder.lineStopped(QString());
        };
        connect();
        connect();
        connect();
        QTRY_COMPARE(recorded.ended.size(), 3);
        const QString name = recordingName(at, QStringLiteral("COM3"));
        QCOMPARE(recorded.files(), (QStringList{name + "-2.log", name + "-3.log", name + ".log"}));
    }

    // Off ends the recording that runs at once and leaves out what follows; on again
    // records from the next connect.
    void turnedOffAndOn() {
        RecordedLog recorded;
        const qsizetype connect = recorded.connect();
        recorded.add(kReadings[0]);
        recorded.recorder.setEnabled(false);
        QTRY_COMPARE(recorded.ended.size(), 1);
        recorded.add(kReadings[1]);
        recorded.recorder.setEnabled(true);
        recorded.add(kReadings[2]);
        QCOMPARE(recorded.files().size(), 1);
        QCOMPARE(recorded.contents(recorded.files()[0]), recorded.savedAs(connect, connect + 2));

        recorded.recorder.setEnabled(false);
        recorded.connect(QStringLiteral("COM4"));
        recorded.add(kReadings[3]);
        recorded.recorder.lineStopped(QString());
        recorded.recorder.setEnabled(true);
        const qsizetype again = recorded.connect(QStringLiteral("COM5"));
        recorded.add(kReadings[4]);
        recorded.recorder.lineStopped(QString());
        QTRY_COMPARE(recorded.ended.size(), 2);
        QCOMPARE(recorded.files().size(), 2);
        QCOMPARE(recorded.contents(nameAt(again, QStringLiteral("COM5"))), recorded.savedAs(again));
        QVERIFY(recorded.started.size() == 2 && recorded.failed.isEmpty());
    }

    // With recording off from the start nothing is made, not even the folder.
    void offMakesNothing() {
        RecordedLog recorded;
        recorded.recorder.setEnabled(false);
        recorded.connect();
        recorded.add(kReadings[0]);
        recorded.recorder.lineStopped(QString());
        QTest::qWait(100);
        QVERIFY(!QFileInfo::exists(recorded.folder()));
        QVERIFY(recorded.started.isEmpty() && recorded.ended.isEmpty());
    }

    // By the writer's own clock: an entry is written by the time 100 ms have passed from
    // its hand-over, and synced by the time a second has; a writer with nothing new syncs
    // no more.
    void writtenAndSyncedInTime() {
        FakeDisk disk;
        HandClock clock;
        RecordedLog recorded(clock.options());
        const qsizetype connect = recorded.connect();
        QTRY_COMPARE(FakeDisk::s_bytesWritten.load(), qint64(recorded.savedAs(connect).size()));
        // The next entry comes in the same moment, after the first turn: it waits for a
        // turn of its own.
        recorded.add(kReadings[0]);
        const QByteArray both = recorded.savedAs(connect);
        clock.advance(100ms);
        QTRY_COMPARE(FakeDisk::s_bytesWritten.load(), qint64(both.size()));
        QCOMPARE(recorded.contents(recorded.files().value(0)), both);
        // The sync waits for the batch a second may bring.
        QCOMPARE(FakeDisk::s_syncs.load(), 0);
        clock.advance(900ms);
        QTRY_COMPARE(FakeDisk::s_syncs.load(), 1);
        QCOMPARE(FakeDisk::s_bytesSynced.load(), qint64(both.size()));
        clock.advance(10s);
        QTest::qWait(100);
        QCOMPARE(FakeDisk::s_syncs.load(), 1);
        // The close syncs what is left, however soon.
        recorded.add(kReadings[1]);
        recorded.recorder.lineStopped(QString());
        clock.advance(100ms);
        QTRY_COMPARE(recorded.ended.size(), 1);
        QCOMPARE(FakeDisk::s_syncs.load(), 2);
        QCOMPARE(FakeDisk::s_bytesSynced.load(), qint64(recorded.savedAs(connect).size()));
    }

    void failures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("hadStarted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the file can't be made") << "create" << false << FakeDisk::refusedReason();
        QTest::newRow("too little free space to start")
            << "free at start" << false << "less than 1 MB would be left free on its disk";
        QTest::newRow("the disk fills up in a write") << "full" << true << FakeDisk::fullReason();
        QTest::newRow("the free space runs low")
            << "free later" << true << "less than 1 MB would be left free on its disk";
        QTest::newRow("the sync fails") << "sync" << true << FakeDisk::syncReason();
    }

    // A recording that can't be made or stops is told once, with its file and the
    // system's reason; the file holds whole lines of what came before, and the next
    // connect tries again.
    void failures() {
        QFETCH(QString, failure);
        QFETCH(bool, hadStarted);
        QFETCH(QString, reason);
        FakeDisk disk;
        RecordedLog recorded({1'000'000, RecordingWriter::Clock::now});
        FakeDisk::s_createFails = failure == "create";
        FakeDisk::s_free = failure == "free at start" ? 999'999 : 1'100'000;
        const qsizetype connect = recorded.connect();
        recorded.add(kReadings[0]);
        QTRY_VERIFY(!hadStarted || !recorded.started.isEmpty());
        const QByteArray before = recorded.savedAs(connect);
        QTRY_COMPARE(FakeDisk::s_bytesWritten.load(), qint64(hadStarted ? before.size() : 0));

        // Part of a line fits, or the disk is nearly full, or the sync fails.
        FakeDisk::s_room = failure == "full" ? 20 : FakeDisk::s_room.load();
        FakeDisk::s_free = failure == "free later" ? 1'000'010 : FakeDisk::s_free.load();
        FakeDisk::s_syncFails = failure == "sync";
        recorded.add(kReadings[1]);
        recorded.add(kReadings[2]);
        QTRY_COMPARE(recorded.failed.size(), 1);
        const QString name = nameAt(connect, QStringLiteral("/dev/ttyUSB0"));
        const QString path = QDir::toNativeSeparators(QDir(recorded.folder()).filePath(name));
        QCOMPARE(recorded.failed[0], (QVariantList{path, reason, hadStarted}));
        const QByteArray contents = recorded.contents(name);
        if (!hadStarted) {
            QVERIFY(recorded.files().isEmpty());
        } else if (failure == "sync") {
            // Whatever was written when the sync failed, in whole lines.
            QVERIFY(contents.startsWith(before));
            QVERIFY(recorded.savedAs(connect).startsWith(contents) && contents.endsWith('\n'));
        } else {
            QCOMPARE(contents, before);
        }

        // Nothing more goes into it, and nothing more is told.
        recorded.add(kReadings[3]);
        recorded.recorder.lineStopped(QString());
        QTest::qWait(100);
        QCOMPARE(recorded.failed.size(), 1);
        QVERIFY(recorded.ended.isEmpty());
        QCOMPARE(recorded.contents(name), contents);

        FakeDisk::s_createFails = false;
        FakeDisk::s_room = std::numeric_limits<qint64>::max();
        FakeDisk::s_free = std::numeric_limits<qint64>::max();
        FakeDisk::s_syncFails = false;
        const qsizetype again = recorded.connect(QStringLiteral("COM3"));
        recorded.add(kReadings[4]);
        recorded.recorder.lineStopped(QString());
        QTRY_COMPARE(recorded.ended.size(), 1);
        QCOMPARE(recorded.contents(nameAt(again, QStringLiteral("COM3"))), recorded.savedAs(again));
    }

    // A write that stops part-way, in the middle of an entry of several lines: the file
    // is cut back to its last whole line.
    void partWriteIsCutBack() {
        FakeDisk disk;
        RecordedLog recorded;
        const qsizetype connect = recorded.connect();
        QTRY_COMPARE(recorded.started.size(), 1);
        QTRY_COMPARE(FakeDisk::s_bytesWritten.load(), qint64(recorded.savedAs(connect).size()));
        const QByteArray before = recorded.savedAs(connect);
        // The disk takes the entry once it knows how much of it fits.
        FakeDisk::s_writesHeld = true;
        recorded.add(kReadings[1]);
        const QByteArray after = recorded.savedAs(connect);
        // Past the first line of the entry, into its second.
        const qsizetype firstLineEnd = after.indexOf('\n', before.size()) + 1;
        FakeDisk::s_room = firstLineEnd - before.size() + 10;
        FakeDisk::s_writesHeld = false;
        QTRY_COMPARE(recorded.failed.size(), 1);
        QCOMPARE(recorded.contents(recorded.files().value(0)), after.left(firstLineEnd));
    }

    // A disk that stops answering while the log goes on: what the writer can't take fills
    // no more than its queue's room, and the recording stops there, told once; nothing
    // after the loss goes into the file.
    void aDiskThatFallsBehind() {
        FakeDisk disk;
        RecordedLog recorded;
        const qsizetype connect = recorded.connect();
        QTRY_COMPARE(FakeDisk::s_bytesWritten.load(), qint64(recorded.savedAs(connect).size()));
        FakeDisk::s_writesHeld = true;
        recorded.add(kReadings[0]);
        QTest::qWait(100);
        const QString mebibyte(1 << 20, u'x');
        for (qint64 queued = 0; queued <= RecordingWriter::kMostQueued; queued += 1 << 20)
            recorded.add(mebibyte);
        // The last of them found the queue full.
        const qsizetype lost = recorded.size() - 1;
        recorded.add(kReadings[1]);
        FakeDisk::s_writesHeld = false;
        QTRY_COMPARE(recorded.failed.size(), 1);
        QCOMPARE(recorded.failed[0].value(1).toString(),
                 QStringLiteral("the disk did not keep up with the log"));
        QCOMPARE(recorded.contents(recorded.files().value(0)), recorded.savedAs(connect, lost));
        recorded.recorder.lineStopped(QString());
        QTest::qWait(100);
        QCOMPARE(recorded.failed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestConnectionRecorder)
#include "test_connection_recorder.moc"
