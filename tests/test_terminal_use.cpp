#include "holding_process.h"
#include "pseudo_terminal.h"
#include "terminal_use_linux.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

dev_t deviceOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_rdev;
}

// The device number as a process's status writes it in its tty_nr field.
unsigned long ttyNumber(dev_t device) {
    const unsigned long minorNumber = minor(device);
    return (major(device) << 8) | (minorNumber & 0xff) | ((minorNumber & ~0xffUL) << 12);
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A folder that stands in for the system's: an empty one names nothing.
enum class Source { Empty, Fake, System };

} // namespace
Q_DECLARE_METATYPE(Source)

class TestTerminalUse : public QObject {
    Q_OBJECT

private slots:
    void terminalInUse_data() {
        QTest::addColumn<Source>("processes");
        QTest::addColumn<QByteArray>("processStatus");
        QTest::addColumn<bool>("ownSession");
        QTest::addColumn<QByteArray>("activeConsoles");
        QTest::addColumn<bool>("consoleNode");
        QTest::addColumn<bool>("inUse");
        const QByteArray none;
        QTest::newRow("no one works at it")
            << Source::System << none << false << QByteArray("tty0") << false << false;
        QTest::newRow("another session's controlling terminal")
            << Source::System << none << true << none << false << true;
        QTest::newRow("a status whose command holds blanks and parentheses")
            << Source::Fake << QByteArray("4242 (a) b (c) S 1 4242 4242 %TTY% 4242 0 0") << false
            << none << false << true;
        QTest::newRow("a status naming no terminal")
            << Source::Fake << QByteArray("4242 (sh) S 1 4242 4242 0 -1 0 0") << false << none
            << false << false;
        QTest::newRow("the active console, named among others")
            << Source::Empty << none << false << QByteArray("tty0 %NAME%\n") << false << true;
        QTest::newRow("a console other than this terminal")
            << Source::Empty << none << false << QByteArray("tty0\n") << false << false;
        QTest::newRow("a console node") << Source::Empty << none << false << none << true << true;
    }

    // The controlling terminal is found the way ps finds it, the console where the system
    // names it; the test's pseudo-terminal stands in for both.
    void terminalInUse() {
        QFETCH(Source, processes);
        QFETCH(QByteArray, processStatus);
        QFETCH(bool, ownSession);
        QFETCH(QByteArray, activeConsoles);
        QFETCH(bool, consoleNode);
        QFETCH(bool, inUse);

        PseudoTerminal device;
        const dev_t number = deviceOf(device.slavePath());
        const QString name = QStringLiteral("fake%1").arg(minor(number));
        QTemporaryDir folder;
        TerminalUseSources sources;
        sources.processes = processes == Source::System ? QStringLiteral("/proc")
                                                        : folder.filePath(QStringLiteral("proc"));
        if (processes == Source::Fake)
            writeFile(
                sources.processes + QStringLiteral("/4242/stat"),
                QByteArray(processStatus).replace("%TTY%", QByteArray::number(ttyNumber(number))));
        sources.ttyClass = folder.filePath(QStringLiteral("tty"));
        writeFile(sources.ttyClass + QStringLiteral("/console/active"),
                  QByteArray(activeConsoles).replace("%NAME%", name.toLatin1()));
        writeFile(sources.ttyClass + QStringLiteral("/tty0/dev"), "4:0\n");
        writeFile(sources.ttyClass + u'/' + name + QStringLiteral("/dev"),
                  QByteArray::number(major(number)) + ':' + QByteArray::number(minor(number)));
        sources.consoles = consoleNode ? QStringList{device.slavePath()} : QStringList{};

        std::optional<HoldingProcess> session;
        if (ownSession) {
            session.emplace(device.slavePath(), Hold::ControllingTerminal);
            QVERIFY(session->isHolding());
        }
        QCOMPARE(isTerminalInUse(number, sources), inUse);
    }
};

QTEST_GUILESS_MAIN(TestTerminalUse)
#include "test_terminal_use.moc"
