// The recorder on real disks that fail: a small file system that fills up, a folder that
// may not be written, and a folder, a file or a whole drive taken away while a recording
// runs. Where the test may make a file system (as root), it is a tmpfs in a mount
// namespace of the test's own, which no other process sees; without one, the rows that
// need it are skipped, and the seam's test of the same failures stands in.

#include "tests/support/recording_fixture.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A tmpfs at a folder of its own, mounted with options, while it lives.
class SmallDisk {
public:
    explicit SmallDisk(const QByteArray& options) {
        m_mounted = s_ownMounts && ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs",
                                           0, options.constData()) == 0;
    }
    ~SmallDisk() { takeAway(); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Whether this process may mount file systems of its own, which it sees alone.
    static bool makeOwnMounts() {
        s_ownMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return s_ownMounts;
    }

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_folder.path(); }
    bool makeReadOnly() {
        return ::mount(nullptr, QFile::encodeName(path()).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // As a drive that is pulled out: its files are gone from their paths at once.
    void takeAway() {
        if (std::exchange(m_mounted, false))
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    }
    qint64 freeBytes() const {
        struct statvfs disk {};
        ::statvfs(QFile::encodeName(path()).constData(), &disk);
        return qint64(disk.f_bavail) * qint64(disk.f_frsize);
    }

private:
    static inline bool s_ownMounts = false;
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

// Appends readings of several lines to the recording until it stops on its own.
void recordUntilStopped(RecordedLog& recorded) {
    const QString readings = QStringLiteral("Weight: 12.5 g\r\n").repeated(100);
    for (int i = 0; i < 10'000 && recorded.failed.isEmpty(); ++i) {
        recorded.add(readings);
        QTest::qWait(1);
    }
    QTRY_COMPARE(recorded.failed.size(), 1);
}

} // namespace

class TestConnectionRecorderPosix : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!SmallDisk::makeOwnMounts())
            qInfo("no file systems of the test's own: only the rows that need none run");
    }

    // The disk fills up: the recording stops with the system's reason, and the file
    // holds whole lines of what came before.
    void fullDisk() {
        SmallDisk disk("size=256k");
        if (!disk.isMounted())
            QSKIP("needs a file system of its own (root); the seam's test stands in");
        RecordedLog recorded({0, RecordingWriter::Clock::now}, disk.path());
        const qsizetype connect = recorded.connect();
        recordUntilStopped(recorded);
        QCOMPARE(recorded.failed[0].value(1).toString(), systemReason(ENOSPC));
        QCOMPARE(recorded.failed[0].value(2).toBool(), true);
        const QByteArray contents = recorded.contents(recorded.files().value(0));
        QVERIFY(contents.size() > 100'000);
        QVERIFY(contents.endsWith('\n'));
        QVERIFY(recorded.savedAs(connect).startsWith(contents));
    }

    // Short of the free space it keeps, the recording stops on its own, and leaves it.
    void stopsBeforeTheDiskIsFull() {
        SmallDisk disk("size=2m");
        if (!disk.isMounted())
            QSKIP("needs a file system of its own (root); the seam's test stands in");
        RecordedLog recorded({1'000'000, RecordingWriter::Clock::now}, disk.path());
        const qsizetype connect = recorded.connect();
        recordUntilStopped(recorded);
        QCOMPARE(recorded.failed[0].value(1).toString(),
                 QStringLiteral("less than 1 MB would be left free on its disk"));
        QVERIFY2(disk.freeBytes() >= 1'000'000, qPrintable(QString::number(disk.freeBytes())));
        const QByteArray contents = recorded.contents(recorded.files().value(0));
        QVERIFY(contents.size() > 500'000);
        QVERIFY(recorded.savedAs(connect).startsWith(contents) && contents.endsWith('\n'));
    }

    void unwritable_data() {
        QTest::addColumn<bool>("folderThere");
        QTest::newRow("the folder can't be made") << false;
        QTest::newRow("the folder may not be written") << true;
    }

    // A folder that may not be written: read-only, or not the user's. The recording
    // can't be made, which is told with the system's reason; the next connect, once the
    // folder takes it, records.
    void unwritable() {
        QFETCH(bool, folderThere);
        SmallDisk disk("size=1m");
        QTemporaryDir scratch;
        const QString top = disk.isMounted() ? disk.path() : scratch.path();
        const QString folder = top + QStringLiteral("/recordings");
        if (folderThere)
            QVERIFY(QDir().mkdir(folder));
        const QString refused = folderThere ? folder : top;
        int error = EACCES;
        if (disk.isMounted()) {
            QVERIFY(disk.makeReadOnly());
            error = EROFS;
        } else {
            QVERIFY(::chmod(QFile::encodeName(refused).constData(), 0500) == 0);
        }
        RecordedLog recorded({0, RecordingWriter::Clock::now}, folder);
        recorded.connect();
        QTRY_COMPARE(recorded.failed.size(), 1);
        QCOMPARE(recorded.failed[0].value(1).toString(), systemReason(error));
        QCOMPARE(recorded.failed[0].value(2).toBool(), false);
        QVERIFY(recorded.started.isEmpty());
        recorded.recorder.lineStopped(QString());

        if (disk.isMounted())
            disk.takeAway();
        else
            QVERIFY(::chmod(QFile::encodeName(refused).constData(), 0700) == 0);
        const qsizetype again = recorded.connect();
        recorded.recorder.lineStopped(QString());
        QTRY_COMPARE(recorded.ended.size(), 1);
        QCOMPARE(recorded.contents(recorded.files().value(0)), recorded.savedAs(again));
    }

    void takenAway_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("the folder removed") << "folder";
        QTest::newRow("the file removed") << "file";
        QTest::newRow("the folder removed and made again") << "folder again";
        QTest::newRow("the drive pulled out") << "drive";
    }

    // What the recording was written to is no longer where it was: it stops with the
    // system's reason, once, and the next connect records again.
    void takenAway() {
        QFETCH(QString, what);
        SmallDisk disk("size=1m");
        if (what == "drive" && !disk.isMounted())
            QSKIP("needs a file system of its own (root)");
        QTemporaryDir scratch;
        const QString folder =
            (what == "drive" ? disk.path() : scratch.path()) + QStringLiteral("/recordings");
        RecordedLog recorded({0, RecordingWriter::Clock::now}, folder);
        recorded.connect();
        recorded.add(QStringLiteral("Weight: 1 g\r\n"));
        QTRY_COMPARE(recorded.started.size(), 1);
        const QString path = recorded.started[0].value(0).toString();
        QTRY_VERIFY(QFileInfo(path).size() > 0);

        if (what == "drive")
            disk.takeAway();
        else if (what == "file")
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(QDir(folder).removeRecursively());
        if (what == "folder again")
            QVERIFY(QDir().mkdir(folder));
        recorded.add(QStringLiteral("Weight: 2 g\r\n"));
        QTRY_COMPARE(recorded.failed.size(), 1);
        QCOMPARE(recorded.failed[0], (QVariantList{path, systemReason(ENOENT), true}));
        recorded.add(QStringLiteral("Weight: 3 g\r\n"));
        recorded.recorder.lineStopped(QString());
        QTest::qWait(100);
        QCOMPARE(recorded.failed.size(), 1);
        QVERIFY(recorded.ended.isEmpty());

        const qsizetype again = recorded.connect(QStringLiteral("COM3"));
        recorded.recorder.lineStopped(QString());
        QTRY_COMPARE(recorded.ended.size(), 1);
        QCOMPARE(contentsOf(recorded.ended[0].value(0).toString()), recorded.savedAs(again));
    }
};

QTEST_GUILESS_MAIN(TestConnectionRecorderPosix)
#include "test_connection_recorder_posix.moc"
