// What the log's formats and saves do where only POSIX calls can set the scene: the time
// zone set through TZ, a folder that refuses writing, and a full disk.

#include "tests/support/saved_log.h"
#include "tests/support/time_zone_probe.h"

#include <QFileInfo>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The times as the log writes them in the given zone, one after the other, by a process
// of their own.
QList<QByteArray> localTimes(const QByteArray& zone, const QList<qint64>& times) {
    QStringList arguments;
    for (qint64 time : times)
        arguments.append(QString::number(time));
    return linesInTimeZone(QStringLiteral(LOCAL_TIME_PROBE), zone, arguments);
}

// What the system says of an error number.
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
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

} // namespace

class TestLogExportPosix : public QObject {
    Q_OBJECT

private slots:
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
        const QList<QByteArray> afterOthers = localTimes(zone, {time - 61'000, time - 999, time});
        QCOMPARE(afterOthers.size(), 3);
        QCOMPARE(afterOthers.last(), text);
        QCOMPARE(localTimes(zone, {time}), QList<QByteArray>{text});
    }

    void failedSaveSaysWhy_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder refuses writing") << "read-only folder" << systemReason(EACCES);
        QTest::newRow("folder is a file") << "file as folder" << systemReason(ENOTDIR);
        QTest::newRow("disk full") << "full" << systemReason(EFBIG);
    }

    // The system's reason, and the file there before stays as it was with no part of the
    // new one left in the folder.
    void failedSaveSaysWhy() {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        SaveOverOldLog scene;
        LogFileSaved saved;
        if (how == "read-only folder") {
            QVERIFY(QFile::setPermissions(scene.folder(), QFile::ReadOwner | QFile::ExeOwner));
            if (QFileInfo(scene.folder()).isWritable() && geteuid() == 0)
                QSKIP("root writes into any folder");
            saved = scene.save(scene.path());
            QFile::setPermissions(scene.folder(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (how == "file as folder") {
            saved = scene.save(scene.path() + QStringLiteral("/log.txt"));
        } else {
            const FileSizeLimit limit(64 * 1024);
            saved = scene.save(scene.path());
        }
        QCOMPARE(saved.outcome, LogFileSaved::Failed);
        QCOMPARE(saved.reason, reason);
        QVERIFY(scene.oldLogIntact());
    }
};

QTEST_GUILESS_MAIN(TestLogExportPosix)
#include "test_log_export_posix.moc"
