/*
 * Writes logs and CSV files byte by byte into temporary folders, reads them back as recordings and
 * compares what comes out with what went in. Most tests go through a ReadBack, which holds the log
 * filled by the read, the result and the progress; one calls readRecordings itself to give it a
 * small log. Helpers turn second numbers into lines or rows, and turn the entries, left-out lines
 * and readings back into lists that compare in one step. Line numbers count from 1 within each
 * file, and a file without a connect of its own gets one made at its start, which shifts the
 * expected indexes by one.
 */
#include "log/event_log.h"
#include "log/log_export.h"
#include "log/reading.h"
#include "log/recording_reader.h"
#include "tests/support/recording_files.h"
#include "tests/support/saved_log.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Unread = QList<std::pair<qint64, UnreadReason>>;

// The time of line i of a test's file: a second apart from kSomeTime on.
qint64 timeOf(qint64 i) {
    // In milliseconds, so tests can add smaller steps of their own: timeOf(0) + 60'000 is the same
    // time as timeOf(60).
    return kSomeTime + 1000 * i;
}

// The line comes with its line end, so lines can be joined with + into a file, and a test that
// wants a torn or foreign line cuts or alters the result.
QByteArray line(qint64 i, const QByteArray& text) {
    return logLine(timeOf(i), text);
}

// The fields go in as they are, without quoting, so that a test can write rows that are wrong.
// They stand for the weight, the unit and the text; the time before them is added here.
QByteArray csvRow(qint64 i, const QByteArray& fields) {
    QByteArray row;
    LocalTimeText times;
    times.append(timeOf(i), row);
    return row + ',' + fields + "\r\n";
}

const QByteArray kCsvHeader = QByteArray(kCsvHeaderRow) + "\r\n";

// The entries' texts, each connect marked by its port in brackets before it.
QStringList textsOf(const EventLogEntries& entries) {
    // The port is kept apart from the entry's text, so a test sees whether it was taken from the
    // line, from the file's name or not at all. One text comes out for each entry, so mid(1) drops
    // just the first connect.
    QStringList texts;
    for (qsizetype i = 0; i < entries.size(); ++i)
        texts.append(entries.kind(i) == EntryKind::Connect
                         ? u'[' + entries.connectPort(i) + QStringLiteral("] ") + entries.at(i)
                         : entries.at(i));
    return texts;
}

// Leaves out the file's name, so tests that need it check it on their own. Pairs compare with ==,
// which QCOMPARE needs.
Unread unreadOf(const RecordingsRead& read) {
    Unread unread;
    for (const UnreadLine& line : read.unread)
        unread.append({line.line, line.reason});
    return unread;
}

// Each reading the plot would draw: its entry's time, its weight and its unit.
QStringList readingsOf(const EventLogEntries& entries) {
    QStringList readings;
    // Declared outside the loop so that one buffer serves all entries.
    QByteArray scratch;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.kind(i) != EntryKind::Received)
            continue;
        // One entry can hold several lines: "Weight: 62.0 g\r\nWeight: 63.0 g\r\n" gives two
        // readings, both with the entry's time. This is why readings can be compared between logs
        // whose entries are split differently.
        forEachReadingLine(entries.utf8(i, scratch), [&](QByteArrayView text) {
            const Reading reading = readingIn(text);
            readings.append(
                QStringLiteral("%1 %2 %3")
                    .arg(entries.receivedAt(i))
                    .arg(QString::fromUtf8(reading.weight), QString::fromUtf8(reading.unit)));
        });
    }
    return readings;
}

} // namespace

// Qt Test runs each private slot as a test, and one with a partner named _data runs once for each
// row of it. Each test makes its own folder and log, so none depends on what another left behind.
class TestRecordingReader : public QObject {
    Q_OBJECT

private slots:
    // In each row the entries include the connect at the file's start, and the unread lines are
    // given by their number in the file and the reason.
    void linesNotUnderstood_data() {
        // The column names must match the names fetched in linesNotUnderstood, since QFETCH looks
        // them up by name while the test runs.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<Unread>("unread");
        const QString connect = QStringLiteral("[COM3] Connected to com port COM3");
        const QByteArray connected = line(0, "Connected to com port COM3");
        // The line with empty text still has its time, so it becomes an entry with empty text and
        // is not skipped.
        QTest::newRow("a recording read whole")
            << connected + line(1, "Weight: 1.0 g") + line(2, "") + line(3, "tare done")
            << QStringList{connect, "Weight: 1.0 g", "", "tare done"} << Unread{};
        // The first 30 bytes reach past the time into the text. The piece has a time and a tab but
        // no line end, so it is left out rather than taken as a shorter text.
        QTest::newRow("a torn last line")
            << connected + line(1, "Weight: 1.0 g") + line(2, "Weight: 123.4 g").first(30)
            << QStringList{connect, "Weight: 1.0 g"} << Unread{{3, UnreadReason::NoLineEnd}};
        QTest::newRow("a last line torn in its time")
            << connected + line(1, "Weight: 1.0 g").first(15) << QStringList{connect}
            << Unread{{2, UnreadReason::NoLineEnd}};
        QTest::newRow("foreign lines")
            << "hello\n" + connected + "Weight: 1.0 g\n" + line(1, "x").replace('\t', ' ') + "\n" +
                   line(2, "Weight: 2.0 g")
            << QStringList{connect, "Weight: 2.0 g"}
            << Unread{{1, UnreadReason::NotALine},
                      {3, UnreadReason::NotALine},
                      {4, UnreadReason::NotALine},
                      {5, UnreadReason::NotALine}};
        QTest::newRow("binary junk")
            << connected + QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\n", 18) +
                   line(1, "Weight: \xc3\x28 g") + line(2, QByteArray("Weight: 1\0 g", 12)) +
                   line(3, "Weight: \xed\xa0\x80 g") + line(4, "Вес: 5 г")
            << QStringList{connect, "Вес: 5 г"}
            << Unread{{2, UnreadReason::NotText}, {3, UnreadReason::NotALine},
                      {4, UnreadReason::NotText}, {5, UnreadReason::NotText},
                      {6, UnreadReason::NotText}, {7, UnreadReason::NotText}};
        QTest::newRow("a time out of order")
            << connected + line(2, "Weight: 2.0 g") + line(1, "Weight: 1.0 g") +
                   line(2, "Weight: 2.5 g") + line(3, "Weight: 3.0 g")
            << QStringList{connect, "Weight: 2.0 g", "Weight: 2.5 g", "Weight: 3.0 g"}
            << Unread{{3, UnreadReason::OutOfOrder}};
        // Each line breaks one thing in the time: a day February does not have, hour 24, second
        // 60, a space for the T, and a fourth decimal.
        QTest::newRow("times that can't be")
            << connected + "2026-02-30T10:00:00.000\tWeight: 1.0 g\n" +
                   "2026-12-22T24:00:00.000\tWeight: 1.0 g\n" +
                   "2026-12-22T10:00:60.000\tWeight: 1.0 g\n" +
                   "2026-12-22 10:00:00.000\tWeight: 1.0 g\n" +
                   "2026-12-22T10:00:00.0000\tWeight: 1.0 g\n"
            << QStringList{connect}
            << Unread{{2, UnreadReason::NotALine},
                      {3, UnreadReason::NotALine},
                      {4, UnreadReason::NotALine},
                      {5, UnreadReason::NotALine},
                      {6, UnreadReason::NotALine}};
        // The connect made from the file's name goes before the first line, and the one found
        // later in the file keeps the port in its own text.
        QTest::newRow("a saved log without a connect")
            << line(0, "Weight: 1.0 g") + line(1, "Connected to com port ttyUSB0") +
                   line(2, "Weight: 2.0 g")
            << QStringList{"[file.log] Connected to com port file.log", "Weight: 1.0 g",
                           "[ttyUSB0] Connected to com port ttyUSB0", "Weight: 2.0 g"}
            << Unread{};
        // chopped(1) takes off the line feed so that CR LF can take its place; the second line
        // gets the same end by a CR at the end of its text. Neither the mark nor the CR may show
        // up in an entry.
        QTest::newRow("CR LF line ends and a byte order mark")
            << "\xEF\xBB\xBF" + connected.chopped(1) + "\r\n" + line(1, "Weight: 1.0 g\r")
            << QStringList{connect, "Weight: 1.0 g"} << Unread{};
        // Quotes are taken off and doubled ones made single. An apostrophe before = is a guard
        // against spreadsheet formulas and is removed, while the one before "Weight: 4 g" guards
        // nothing and stays as text.
        QTest::newRow("CSV rows") << kCsvHeader + csvRow(0, "1.0,g,Weight: 1.0 g") +
                                         csvRow(1, "2.5,g,\"Weight: 2,5 g, \"\"ok\"\"\"") +
                                         csvRow(2, "3,g,'=Weight: 3 g") +
                                         csvRow(3, "4,g,'Weight: 4 g")
                                  << QStringList{"[file.log] Connected to com port file.log",
                                                 "Weight: 1.0 g", "Weight: 2,5 g, \"ok\"",
                                                 "=Weight: 3 g", "'Weight: 4 g"}
                                  << Unread{};
        QTest::newRow("rows that are none")
            << kCsvHeader + csvRow(0, "1.0,g") + csvRow(1, "1,g,Weight: 1 g,more") +
                   csvRow(2, "1,g,\"Weight: 1 g") + csvRow(3, "1,g,Wei\"ght") +
                   csvRow(4, "1,g,\"Weight\"x") + "\r\n" + csvRow(5, "5,g,Weight: 5 g")
            << QStringList{"[file.log] Connected to com port file.log", "Weight: 5 g"}
            << Unread{{2, UnreadReason::NotALine}, {3, UnreadReason::NotALine},
                      {4, UnreadReason::NotALine}, {5, UnreadReason::NotALine},
                      {6, UnreadReason::NotALine}, {7, UnreadReason::NotALine}};
        // With no line to read, no connect is made from the file's name either, and the read still
        // counts as done.
        QTest::newRow("an empty file") << QByteArray() << QStringList{} << Unread{};
    }

    // Every line that can't be read is left out and named with its reason; none is
    // guessed at, and the lines around it are read.
    void linesNotUnderstood() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QFETCH(Unread, unread);
        QTemporaryDir folder;
        // The rows count on this name for the connects made from it. CSV rows are written under it
        // too, so the format has to be told by the contents and not by the ending.
        const QString path = folder.filePath(QStringLiteral("file.log"));
        QVERIFY(writeFile(path, bytes));
        const ReadBack back({path});
        QCOMPARE(back.read.outcome, RecordingsRead::Read);
        QCOMPARE(textsOf(back.log->snapshot()), entries);
        QCOMPARE(unreadOf(back.read), unread);
        // The count and the list agree here because no row has more unread lines than are named;
        // unreadTold covers the case where they differ.
        QCOMPARE(back.read.unreadCount, qint64(unread.size()));
        for (const UnreadLine& line : back.read.unread)
            QCOMPARE(line.file, QStringLiteral("file.log"));
    }

    // What was read keeps the times written, in order.
    void timesReadBack() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.log"));
        // Two equal times, one millisecond on, one short of a minute, a full minute, and 40 days.
        // The LL keeps the last product in 64 bits: 3,456,000,000 is more than a 32-bit int holds.
        const QList<qint64> times{timeOf(0),          timeOf(0),
                                  timeOf(0) + 1,      timeOf(0) + 59'999,
                                  timeOf(0) + 60'000, timeOf(0) + 86'400'000 * 40LL};
        QByteArray bytes;
        for (qint64 time : times)
            bytes += logLine(time, "Weight: 1 g");
        QVERIFY(writeFile(path, bytes));
        const ReadBack back({path});
        // One more than the lines written, for the connect made at the start. Line i is therefore
        // entry i + 1, and the connect takes the time of the first line.
        QCOMPARE(back.log->size(), times.size() + 1);
        for (qsizetype i = 0; i < times.size(); ++i)
            QCOMPARE(back.log->receivedAt(i + 1), times[i]);
        QCOMPARE(back.log->receivedAt(0), times[0]);
    }

    void unreadTold_data() {
        QTest::addColumn<int>("bad");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("lastDetail");
        QTest::newRow("none") << 0 << QString() << QString();
        QTest::newRow("one") << 1 << "1 line not understood"
                             << "file.log, line 2: not a line of a log or a row of readings";
        QTest::newRow("more than are named") << 250 << "250 lines not understood"
                                             << "and 150 more";
    }

    // The window tells how many lines were left out and names the first of them.
    void unreadTold() {
        QFETCH(int, bad);
        QFETCH(QString, summary);
        QFETCH(QString, lastDetail);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.log"));
        QVERIFY(writeFile(path, line(0, "Weight: 1 g") + QByteArray("junk\n").repeated(bad)));
        const ReadBack back({path});
        QCOMPARE(unreadSummary(back.read), summary);
        // With nothing unread the details are empty, and splitting an empty string still gives one
        // empty part, so last() has something to return.
        const QStringList details = unreadDetails(back.read).split(u'\n');
        QCOMPARE(details.last(), lastDetail);
        QCOMPARE(qsizetype(back.read.unread.size()),
                 std::min<qsizetype>(bad, RecordingsRead::kMostNamed));
    }

    // A log file, the readings' CSV and a span's CSV of one log give the plot the same
    // readings at the same times; each file's start is a connect.
    void threeFormatsReadAlike() {
        EventLog log;
        // Texts that try the formats: two lines in one entry, quotes, a comma in a number, letters
        // outside ASCII, a leading =, and lines whose weight is missing or malformed.
        const QStringList entries{"Connected to com port COM3",
                                  "Weight: 12.5 g\r\n",
                                  "Weight: 62.0 g\r\nWeight: 63.0 g\r\n",
                                  "Status, \"ok\"; Weight: 7 g\r\n",
                                  "Вес, Weight: 5,0 г\r\n",
                                  "=HYPERLINK(\"x\") Weight: 1 g\r\n",
                                  "tare done\r\n",
                                  "Weight unknown\r\n",
                                  "Weight: 1.2.3 g\r\n"};
        for (qsizetype i = 0; i < entries.size(); ++i)
            log.append(entries[i], timeOf(i), i == 0 ? EntryKind::Connect : EntryKind::Received,
                       i == 0 ? QStringLiteral("COM3") : QString());
        const EventLogEntries saved = log.snapshot();
        QTemporaryDir folder;
        const QString logPath = folder.filePath(QStringLiteral("2026-12-22T12-46-17_COM3.log"));
        const QString csvPath = folder.filePath(QStringLiteral("readings.csv"));
        const QString spanPath = folder.filePath(QStringLiteral("span.csv"));
        QVERIFY(writeFile(logPath, written(saved, LogFileFormat::Text)));
        QVERIFY(writeFile(csvPath, written(saved, LogFileFormat::Csv)));
        // The span runs from entry 2 up to but not including entry 5.
        QVERIFY(writeFile(spanPath, written(saved, LogFileFormat::Csv, {2, 5, {}})));

        const QStringList readings = readingsOf(saved);
        // Entry 1 gives one reading, entries 2 to 4 give four, as entry 2 has two lines, and the
        // last four entries give the other three. The span's readings are therefore mid(1, 4).
        QCOMPARE(readings.size(), 8);
        const ReadBack fromLog({logPath});
        const ReadBack fromCsv({csvPath});
        const ReadBack fromSpan({spanPath});
        QCOMPARE(readingsOf(fromLog.log->snapshot()), readings);
        QCOMPARE(readingsOf(fromCsv.log->snapshot()), readings);
        QCOMPARE(readingsOf(fromSpan.log->snapshot()), readings.mid(1, 4));
        for (const ReadBack* back : {&fromLog, &fromCsv, &fromSpan})
            QCOMPARE(back->read.unreadCount, 0);

        // Nine entries went out and ten come back, because the two lines of entry 2 are read as an
        // entry each. No connect is added, as the file starts with its own.
        QCOMPARE(fromLog.log->size(), 10);
        QCOMPARE(fromLog.log->kind(0), EntryKind::Connect);
        QCOMPARE(fromLog.log->connectPort(0), QStringLiteral("COM3"));
        QCOMPARE(fromCsv.log->kind(0), EntryKind::Connect);
        // The CSV holds readings but no connect, so the port is the file's name, and the time is
        // that of its first row, from entry 1.
        QCOMPARE(fromCsv.log->connectPort(0), QStringLiteral("readings.csv"));
        QCOMPARE(fromCsv.log->receivedAt(0), timeOf(1));
        QCOMPARE(fromSpan.log->receivedAt(0), timeOf(2));
    }

    // Files chosen in any order go in by their first times, each with a connect at its
    // start: from its first line, or else its name. A file whose first line tells no
    // time goes last.
    void filesJoinedInOrder() {
        QTemporaryDir folder;
        const auto path = [&](const char* name) {
            return folder.filePath(QString::fromLatin1(name));
        };
        QVERIFY(writeFile(path("first.log"),
                          line(0, "Connected to com port COM3") + line(1, "Weight: 1 g")));
        // The port comes from this name, the part between the underscore and the ending, because
        // the rows tell of no connect.
        QVERIFY(writeFile(path("2026-12-22T12-46-27_ttyUSB0.csv"),
                          kCsvHeader + csvRow(10, "3,g,Weight: 3 g")));
        QVERIFY(writeFile(path("second.log"),
                          line(5, "Connected to com port COM4") + line(6, "Weight: 2 g")));
        // Second 20 is later than all the other files' times, so the good line is still in order
        // when this file goes last.
        QVERIFY(writeFile(path("junk.log"), "junk\n" + line(20, "Weight: 4 g")));
        const QStringList chosen{path("junk.log"), path("2026-12-22T12-46-27_ttyUSB0.csv"),
                                 path("second.log"), path("first.log")};
        const ReadBack back(chosen);
        QCOMPARE(back.read.files,
                 (QStringList{path("first.log"), path("second.log"),
                              path("2026-12-22T12-46-27_ttyUSB0.csv"), path("junk.log")}));
        QCOMPARE(textsOf(back.log->snapshot()),
                 (QStringList{"[COM3] Connected to com port COM3", "Weight: 1 g",
                              "[COM4] Connected to com port COM4", "Weight: 2 g",
                              "[ttyUSB0] Connected to com port ttyUSB0", "Weight: 3 g",
                              "[junk.log] Connected to com port junk.log", "Weight: 4 g"}));
        // The pairs 10, 10 and 20, 20 are a connect made for a file and the first line read from
        // it, which share one time.
        const QList<qint64> times{0, 1, 5, 6, 10, 10, 20, 20};
        for (qsizetype i = 0; i < times.size(); ++i)
            QCOMPARE(back.log->receivedAt(i), timeOf(times[i]));
        QCOMPARE(unreadOf(back.read), (Unread{{1, UnreadReason::NotALine}}));
        QCOMPARE(back.read.unread.front().file, QStringLiteral("junk.log"));
    }

    // Two files of the same time: the second's lines are out of order, never put in
    // before the first's.
    void overlappingFilesKeepTheOrder() {
        QTemporaryDir folder;
        const QString a = folder.filePath(QStringLiteral("a.log"));
        const QString b = folder.filePath(QStringLiteral("b.log"));
        // The files cover seconds 0 to 2 and 1 to 3. When b's turn comes the log has reached
        // second 2, so b's line at 1 is left out and its line at 3 is kept.
        QVERIFY(writeFile(a, line(0, "Weight: 1 g") + line(2, "Weight: 2 g")));
        QVERIFY(writeFile(b, line(1, "Weight: 3 g") + line(3, "Weight: 4 g")));
        const ReadBack back({a, b});
        QCOMPARE(textsOf(back.log->snapshot()),
                 (QStringList{"[a.log] Connected to com port a.log", "Weight: 1 g", "Weight: 2 g",
                              "[b.log] Connected to com port b.log", "Weight: 4 g"}));
        QCOMPARE(unreadOf(back.read), (Unread{{1, UnreadReason::OutOfOrder}}));
    }

    // A file still being written reads as it is: its lines so far, the one being written
    // left out; read again later, it has them all.
    void fileStillBeingRecorded() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("2026-12-22T12-46-17_COM3.log"));
        QFile recording(path);
        // Unbuffered, so that each write is in the file when it is opened again by its path.
        // Otherwise the bytes could wait in this QFile and the read would miss them.
        QVERIFY(recording.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray next = line(2, "Weight: 123.4 g");
        recording.write(line(0, "Connected to com port COM3") + line(1, "Weight: 1.0 g") +
                        next.first(30));
        const ReadBack during({path});
        QCOMPARE(during.log->size(), 2);
        QCOMPARE(unreadOf(during.read), (Unread{{3, UnreadReason::NoLineEnd}}));
        // Writes the rest of the same line from byte 30 on, so the line that was torn in the first
        // read is whole in the second.
        recording.write(next.sliced(30) + line(3, "Weight: 5.0 g"));
        const ReadBack after({path});
        QCOMPARE(textsOf(after.log->snapshot()).mid(1),
                 (QStringList{"Weight: 1.0 g", "Weight: 123.4 g", "Weight: 5.0 g"}));
        QCOMPARE(after.read.unreadCount, 0);
    }

    // Read again with the sizes a read gave, files still being recorded read as they were
    // then, whatever they have grown to: the same entries in the same order, or those of
    // the times asked for alone. A file that has grown shorter can't be read so.
    void readAgainAsBefore() {
        QTemporaryDir folder;
        const QString first = folder.filePath(QStringLiteral("2026-12-22T12-46-37_COM3.log"));
        const QString second = folder.filePath(QStringLiteral("2026-12-22T12-46-27_COM4.log"));
        const QByteArray firstLines = line(20, "Connected to com port COM3") +
                                      line(21, "Weight: 1 g") + line(22, "Weight: 2 g");
        const QByteArray secondLine = line(10, "Connected to com port COM4");
        // The second's first line is being written: it tells no time, and the file goes last.
        QVERIFY(writeFile(first, firstLines + "2026"));
        QVERIFY(writeFile(second, secondLine.first(12)));
        const ReadBack before({second, first});
        QCOMPARE(before.read.files, (QStringList{first, second}));
        // The sizes stand in the order of the files as read, not as chosen: first with its 4 extra
        // bytes, then second with 12.
        QCOMPARE(before.read.sizes, (std::vector<qint64>{firstLines.size() + 4, 12}));
        QVERIFY(writeFile(first, firstLines + line(23, "Weight: 3 g")));
        // The whole line now tells second 10, before first's 20, and would put this file ahead.
        // Reading only the 12 bytes of before keeps it last.
        QVERIFY(writeFile(second, secondLine + line(11, "Weight: 4 g")));

        RecordingsPart asBefore;
        asBefore.sizes = before.read.sizes;
        // The files are passed in the order the read gave them, since each size belongs to the
        // file at the same place in that list.
        const ReadBack again(before.read.files, false, asBefore);
        QCOMPARE(again.read.outcome, RecordingsRead::Read);
        QCOMPARE(again.read.files, before.read.files);
        QCOMPARE(textsOf(again.log->snapshot()), textsOf(before.log->snapshot()));
        QCOMPARE(unreadOf(again.read), unreadOf(before.read));
        // Both ends count: the lines at 21 and 22 are taken. The connect at 20 falls outside, and
        // none is made in its place, so the first entry is a reading.
        RecordingsPart times = asBefore;
        times.from = timeOf(21);
        times.to = timeOf(22);
        const ReadBack span(before.read.files, false, times);
        QCOMPARE(textsOf(span.log->snapshot()), (QStringList{"Weight: 1 g", "Weight: 2 g"}));
        QCOMPARE(span.log->receivedAt(0), timeOf(21));

        // Now 4 bytes shorter than the size asked for, so the read fails rather than give fewer
        // lines than before.
        QVERIFY(writeFile(first, firstLines));
        const ReadBack shorter(before.read.files, false, asBefore);
        QCOMPARE(shorter.read.outcome, RecordingsRead::Failed);
        QCOMPARE(shorter.read.failure,
                 QStringLiteral("Could not read all of %1: it is shorter than when it was opened")
                     .arg(QDir::toNativeSeparators(first)));
    }

    // Whoever takes the entries as they are read, clearing the log each time, takes every
    // one of them, in order.
    void entriesTakenAsRead() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("long.log"));
        QByteArray bytes;
        for (int i = 0; i < 100'000; ++i)
            bytes += line(i, "Weight: " + QByteArray::number(i) + " g");
        // More than three megabytes, so the file takes several pieces to read and the entries are
        // handed over more than once.
        QVERIFY(bytes.size() > 3 * (1 << 20));
        QVERIFY(writeFile(path, bytes));
        QStringList taken;
        int times = 0;
        RecordingsPart part;
        // Called during the read with the log being filled. Without the clear, the next call would
        // see the same entries again and take them twice.
        part.taken = [&](EventLog& log) {
            taken += textsOf(log.snapshot());
            log.clear();
            ++times;
        };
        const ReadBack back({path}, false, part);
        QCOMPARE(back.read.outcome, RecordingsRead::Read);
        // An empty log at the end shows that the last entries were handed over too, not left
        // behind after the last full piece.
        QVERIFY(back.log->isEmpty());
        QVERIFY2(times > 3, qPrintable(QString::number(times)));
        QCOMPARE(taken, textsOf(ReadBack({path}).log->snapshot()));
    }

    // Lines are read whole across the megabytes a file is read in, a long one over several
    // of them too; one longer than any the terminal writes is left out, not held.
    void longFiles() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("long.log"));
        QStringList texts;
        QByteArray bytes;
        for (int i = 0; i < 150'000; ++i) {
            // Repeating the number 0 to 6 times varies the length of the lines, so the edges of
            // the pieces fall at different places in them.
            texts.append(QStringLiteral("Weight: %1 g").arg(QString::number(i).repeated(i % 7)));
            bytes += line(i, texts.last().toUtf8());
            // Both extra lines have the time of line i, which keeps them in order. Only the x line
            // is expected back; the y line is over the limit on length.
            if (i == 70'000) {
                texts.append(QString(3'000'000, u'x'));
                bytes += line(i, texts.last().toUtf8());
                bytes += line(i, QByteArray(17'000'000, 'y'));
            }
        }
        QVERIFY(bytes.size() > 8 * (1 << 20));
        QVERIFY(writeFile(path, bytes));
        const ReadBack back({path});
        QCOMPARE(textsOf(back.log->snapshot()).mid(1), texts);
        QCOMPARE(unreadOf(back.read), (Unread{{70'003, UnreadReason::TooLong}}));
        // Progress is counted in KiB and reaches the file's whole size, the line left out
        // included.
        QCOMPARE(back.done.load(), recordingsKiB({path}));
    }

    void cancelledReadStops() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.log"));
        QVERIFY(writeFile(path, line(0, "Weight: 1 g").repeated(100'000)));
        // The second argument asks for the read to be cancelled.
        const ReadBack back({path}, true);
        QCOMPARE(back.read.outcome, RecordingsRead::Cancelled);
        // A full read would give 100'001 entries with the connect. Where exactly the read stops is
        // not fixed, so the test asks only for fewer.
        QVERIFY(back.log->size() < 100'000);
    }

    // A file that can't be opened ends the read, naming it and the system's reason.
    void fileThatCannotBeOpened() {
        QTemporaryDir folder;
        const QString there = folder.filePath(QStringLiteral("there.log"));
        const QString missing = folder.filePath(QStringLiteral("missing.log"));
        QVERIFY(writeFile(there, line(0, "Weight: 1 g")));
        // The first file can be read, yet the one missing makes the whole read a failure.
        const ReadBack back({there, missing});
        QCOMPARE(back.read.outcome, RecordingsRead::Failed);
        QVERIFY2(back.read.failure.startsWith(QStringLiteral("Could not open ") +
                                              QDir::toNativeSeparators(missing) +
                                              QStringLiteral(": ")),
                 qPrintable(back.read.failure));
        // "Could not open " has 15 characters and ": " has 2, so anything beyond the path and 17
        // is the system's reason.
        QVERIFY(back.read.failure.size() > QDir::toNativeSeparators(missing).size() + 17);
    }

    // A log that can take no more stops the read as a failure that says so.
    void fullLogFails() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.log"));
        QVERIFY(writeFile(path, line(0, "Weight: 1 g").repeated(10)));
        // Room for five entries: the connect made from the file's name and four of the ten lines.
        // What was read before the log was full stays in it.
        EventLog log(5);
        std::atomic<qsizetype> done{0};
        const std::atomic<bool> cancelled{false};
        const RecordingsRead read = readRecordings({path}, log, kConnectText, done, cancelled);
        QCOMPARE(read.outcome, RecordingsRead::Failed);
        QVERIFY2(read.failure.contains(QStringLiteral("can take no more")),
                 qPrintable(read.failure));
        QCOMPARE(log.size(), 5);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc has to be included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordingReader)
#include "test_recording_reader.moc"
