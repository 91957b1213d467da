#include "event_log_store.h"
#include "local_time_text.h"
#include "log_export.h"
#include "log_file_save.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// 2026-12-22 11:46:17.042 UTC.
constexpr qint64 kSomeTime = 1'797'939'977'042;

void useTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// Entries as the store keeps them, each received a second after the one before.
EventLogStore storeOf(const QStringList& entries) {
    EventLogStore store;
    for (qsizetype i = 0; i < entries.size(); ++i)
        store.append(entries[i], kSomeTime + 1000 * i);
    return store;
}

QByteArray written(const EventLogEntries& entries, LogFileFormat format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::atomic<qsizetype> done{0};
    const std::atomic<bool> cancelled{false};
    if (!writeLog(buffer, entries, format, done, cancelled))
        return "write failed";
    return buffer.data();
}

// What the system says of an error number.
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("no file");
}

// Files grow no larger than the given size while it lives, as on a full disk: a write
// beyond it fails with EFBIG instead of ending the program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_before{};
    void (*m_handler)(int);
};

// The log of a simulator run, with what a device may send besides.
const QStringList kEntries{
    QStringLiteral("Connected to com port /tmp/ttySCALE"),
    QStringLiteral("Weight: 12.5 g\r\n"),
    QStringLiteral("Weight: -3.25 g\r\n"),
    QStringLiteral("Status, \"ok\"; Weight: 7 g\r\n"),
    QStringLiteral("Weight: 1 g\r\nWeight: 2 g\r\n"),
    QStringLiteral("Вес, Weight: 5,0 г\r\n"),
    QStringLiteral("Weight unknown\n"),
    QString(),
    QStringLiteral("tare done\r"),
};

} // namespace

class TestLogExport : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { useTimeZone("UTC0"); }

    void localTime_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("UTC") << QByteArray("UTC0") << kSomeTime
                             << QByteArray("2026-12-22T11:46:17.042");
        QTest::newRow("winter in Berlin") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << kSomeTime
                                          << QByteArray("2026-12-22T12:46:17.042");
        QTest::newRow("summer in Berlin")
            << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << qint64(1'782'900'000'000)
            << QByteArray("2026-07-01T12:00:00.000");
        QTest::newRow("half an hour off")
            << QByteArray("IST-5:30") << kSomeTime << QByteArray("2026-12-22T17:16:17.042");
        QTest::newRow("seconds off")
            << QByteArray("LMT-0:17:30") << kSomeTime << QByteArray("2026-12-22T12:03:47.042");
        QTest::newRow("just before the epoch")
            << QByteArray("UTC0") << qint64(-1) << QByteArray("1969-12-31T23:59:59.999");
    }

    // Local ISO 8601 with milliseconds, whatever was written before.
    void localTime() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, time);
        QFETCH(QByteArray, text);
        useTimeZone(zone.constData());
        LocalTimeText times;
        for (qint64 before : {time - 61'000, time - 999, time}) {
            QByteArray out;
            times.append(before, out);
            if (before == time)
                QCOMPARE(out, text);
        }
        QByteArray fresh;
        LocalTimeText().append(time, fresh);
        QCOMPARE(fresh, text);
    }

    void reading_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("weight");
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("a reading")
            << QByteArray("Weight: 12.5 g\r\n") << QByteArray("12.5") << QByteArray("g");
        QTest::newRow("negative") << QByteArray("Weight: -3.25 g") << QByteArray("-3.25")
                                  << QByteArray("g");
        QTest::newRow("plus, no leading digit")
            << QByteArray("Weight:+.5 kg") << QByteArray("+.5") << QByteArray("kg");
        QTest::newRow("unit against the number")
            << QByteArray("Weight: 5g,") << QByteArray("5") << QByteArray("g");
        QTest::newRow("the first of two")
            << QByteArray("Weight: 1 g\r\nWeight: 2 g") << QByteArray("1") << QByteArray("g");
        QTest::newRow("in the middle")
            << QByteArray("ok; Weight: 7 g") << QByteArray("7") << QByteArray("g");
        QTest::newRow("decimal comma ends the number")
            << QByteArray("Weight: 5,0 g") << QByteArray("5") << QByteArray();
        QTest::newRow("a unit beyond ASCII")
            << QByteArray("Weight: 5 г.") << QByteArray("5") << QByteArray("г");
        QTest::newRow("a sign beyond ASCII is no word")
            << QByteArray("Weight: 5 °C") << QByteArray("5") << QByteArray();
        QTest::newRow("no number") << QByteArray("Weight: - g") << QByteArray() << QByteArray();
        QTest::newRow("no colon") << QByteArray("Weight 5 g") << QByteArray() << QByteArray();
        QTest::newRow("lower case") << QByteArray("weight: 5 g") << QByteArray() << QByteArray();
        QTest::newRow("no unit") << QByteArray("Weight: 5") << QByteArray("5") << QByteArray();
    }

    void reading() {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, weight);
        QFETCH(QByteArray, unit);
        const Reading found = readingIn(entry);
        QCOMPARE(found.weight.toByteArray(), weight);
        QCOMPARE(found.unit.toByteArray(), unit);
    }

    void csvField_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("csv");
        QTest::newRow("plain") << QByteArray("Weight: 1 g") << QByteArray("Weight: 1 g");
        QTest::newRow("comma") << QByteArray("a,b") << QByteArray("\"a,b\"");
        QTest::newRow("quotes doubled")
            << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("CR LF inside") << QByteArray("a\r\nb") << QByteArray("\"a\r\nb\"");
        QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("\"a\rb\"");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void csvField() {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, csv);
        QByteArray out;
        appendCsvField(out, field);
        QCOMPARE(out, csv);
    }

    void clipboard() {
        const EventLogStore store = storeOf(kEntries);
        QCOMPARE(clipboardText(store, 0, store.size()),
                 QStringLiteral("Connected to com port /tmp/ttySCALE\n"
                                "Weight: 12.5 g\n"
                                "Weight: -3.25 g\n"
                                "Status, \"ok\"; Weight: 7 g\n"
                                "Weight: 1 g\r\nWeight: 2 g\n"
                                "Вес, Weight: 5,0 г\n"
                                "Weight unknown\n"
                                "\n"
                                "tare done"));
        QCOMPARE(clipboardText(store, 4, 1), QStringLiteral("Weight: 1 g\r\nWeight: 2 g"));
    }

    void formats_data() {
        QTest::addColumn<LogFileFormat>("format");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("log file")
            << LogFileFormat::Text
            << QByteArray("2026-12-22T11:46:17.042\tConnected to com port /tmp/ttySCALE\n"
                          "2026-12-22T11:46:18.042\tWeight: 12.5 g\n"
                          "2026-12-22T11:46:19.042\tWeight: -3.25 g\n"
                          "2026-12-22T11:46:20.042\tStatus, \"ok\"; Weight: 7 g\n"
                          "2026-12-22T11:46:21.042\tWeight: 1 g\r\nWeight: 2 g\n"
                          "2026-12-22T11:46:22.042\tВес, Weight: 5,0 г\n"
                          "2026-12-22T11:46:23.042\tWeight unknown\n"
                          "2026-12-22T11:46:24.042\t\n"
                          "2026-12-22T11:46:25.042\ttare done\n");
        QTest::newRow("CSV")
            << LogFileFormat::Csv
            << QByteArray("time,weight,unit,text\r\n"
                          "2026-12-22T11:46:18.042,12.5,g,Weight: 12.5 g\r\n"
                          "2026-12-22T11:46:19.042,-3.25,g,Weight: -3.25 g\r\n"
                          "2026-12-22T11:46:20.042,7,g,\"Status, \"\"ok\"\"; Weight: 7 g\"\r\n"
                          "2026-12-22T11:46:21.042,1,g,\"Weight: 1 g\r\nWeight: 2 g\"\r\n"
                          "2026-12-22T11:46:22.042,5,,\"Вес, Weight: 5,0 г\"\r\n"
                          "2026-12-22T11:46:23.042,,,Weight unknown\r\n");
    }

    void formats() {
        QFETCH(LogFileFormat, format);
        QFETCH(QByteArray, file);
        QCOMPARE(written(storeOf(kEntries), format), file);
    }

    void emptyLogMakesAHeaderOnly() {
        QCOMPARE(written(EventLogStore(), LogFileFormat::Csv),
                 QByteArray("time,weight,unit,text\r\n"));
        QCOMPARE(written(EventLogStore(), LogFileFormat::Text), QByteArray());
    }

    // Entries that span the store's text blocks are written whole.
    void longEntriesWrittenWhole() {
        const QString big = QStringLiteral("Weight: 1 g ") + QString(700'000, u'x');
        const EventLogStore store = storeOf({big, big});
        const QByteArray expected = "2026-12-22T11:46:17.042\t" + big.toUtf8() + "\n" +
                                    "2026-12-22T11:46:18.042\t" + big.toUtf8() + "\n";
        QCOMPARE(written(store, LogFileFormat::Text), expected);
    }

    void savedFileIsComplete() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("log.csv"));
        std::atomic<qsizetype> done{0};
        const std::atomic<bool> cancelled{false};
        const EventLogStore store = storeOf(kEntries);
        const LogFileSaved saved = saveLogFile(path, store, LogFileFormat::Csv, done, cancelled);
        QCOMPARE(saved.outcome, LogFileSaved::Saved);
        QCOMPARE(contentsOf(path), written(store, LogFileFormat::Csv));
        QCOMPARE(done.load(), store.size());
    }

    void failedSaveLeavesNothingHalf_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder refuses writing") << "read-only folder" << systemReason(EACCES);
        QTest::newRow("folder is a file") << "file as folder" << systemReason(ENOTDIR);
        QTest::newRow("disk full") << "full" << systemReason(EFBIG);
        QTest::newRow("cancelled") << "cancel" << QString();
    }

    // Whatever stops a save, the file there before stays as it was and no part of the new
    // one is left in the folder.
    void failedSaveLeavesNothingHalf() {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("log.txt"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old log\n");
        old.close();

        QStringList entries;
        for (int i = 0; i < 50'000; ++i)
            entries.append(QStringLiteral("Weight: %1.0 g\r\n").arg(i));
        const EventLogStore store = storeOf(entries);
        std::atomic<qsizetype> done{0};
        std::atomic<bool> cancelled{how == "cancel"};
        QString target = path;
        LogFileSaved saved;
        if (how == "read-only folder") {
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
            if (QFileInfo(folder.path()).isWritable() && geteuid() == 0)
                QSKIP("root writes into any folder");
            saved = saveLogFile(path, store, LogFileFormat::Text, done, cancelled);
            QFile::setPermissions(folder.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (how == "file as folder") {
            target = path + QStringLiteral("/log.txt");
            saved = saveLogFile(target, store, LogFileFormat::Text, done, cancelled);
        } else if (how == "full") {
            const FileSizeLimit limit(64 * 1024);
            saved = saveLogFile(path, store, LogFileFormat::Text, done, cancelled);
        } else {
            saved = saveLogFile(path, store, LogFileFormat::Text, done, cancelled);
        }
        QCOMPARE(saved.outcome, how == "cancel" ? LogFileSaved::Cancelled : LogFileSaved::Failed);
        QCOMPARE(saved.reason, reason);
        QCOMPARE(contentsOf(path), QByteArray("the old log\n"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"log.txt"});
    }
};

QTEST_GUILESS_MAIN(TestLogExport)
#include "test_log_export.moc"
