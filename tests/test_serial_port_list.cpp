/*
 * Runs ListSerialPorts against a temporary folder tree passed as its second argument, so the
 * result doesn't depend on the machine's own ports. Each test fills a fresh TtyClass, hands over a
 * list that already holds "old", and then checks what became of that entry. A successful call must
 * replace it, even with nothing; a failed one must throw EComPort and leave it there.
 */
#include "platform/com_error.h"
#include "platform/serial_port_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A folder laid out as the system's list of terminals: one entry a device, a device link
// where hardware stands behind it, and a type file for UART slots.
class TtyClass {
public:
    // The shared target of the device links. It lies in the listed folder itself, so every listing
    // also meets an entry without a device link.
    TtyClass() { QDir(m_root.path()).mkdir(QStringLiteral("devices")); }

    QString path() const { return m_root.path(); }

    // A null type writes no file, as for ttyUSB0; an empty but non-null one would still write a
    // file holding just a line break.
    void add(const QString& name, bool withDevice = true, const QByteArray& type = {}) {
        QDir root(m_root.path());
        root.mkdir(name);
        if (withDevice)
            QFile::link(root.filePath(QStringLiteral("devices")),
                        root.filePath(name + QStringLiteral("/device")));
        if (!type.isNull()) {
            QFile file(root.filePath(name + QStringLiteral("/type")));
            file.open(QIODevice::WriteOnly);
            file.write(type + '\n');
        }
    }

    // A folder in the file's place can't be read as a file, even by root, whom file permissions
    // wouldn't stop. Add the entry without a type first, or the file is in the way.
    void breakType(const QString& name) {
        QDir(m_root.path()).mkpath(name + QStringLiteral("/type"));
    }

private:
    QTemporaryDir m_root;
};

} // namespace

class TestSerialPortList : public QObject {
    Q_OBJECT

private slots:
    void listsPortsInLocaleOrder() {
        TtyClass tty;
        tty.add(QStringLiteral("ttyS0"), true, "4");
        tty.add(QStringLiteral("ttyS1"), true, "0"); // a slot with no UART behind it
        tty.add(QStringLiteral("tty0"), false);      // a virtual console
        tty.add(QStringLiteral("ttyUSB0"));
        tty.add(QStringLiteral("ttyacm1"));
        tty.add(QStringLiteral("ttyACM0"));
        tty.add(QStringLiteral("COM3"));
        tty.add(QStringLiteral("COM10"));
        tty.add(QStringLiteral("COM4"));
        QStringList list{QStringLiteral("old")};
        ListSerialPorts(list, tty.path());
        // Names compare character by character, so COM10 precedes COM3; plain byte order would put
        // ttyacm1 last, after ttyUSB0.
        QCOMPARE(list,
                 (QStringList{"COM10", "COM3", "COM4", "ttyACM0", "ttyacm1", "ttyS0", "ttyUSB0"}));
    }

    void emptyListIsNoError() {
        TtyClass tty;
        tty.add(QStringLiteral("tty0"), false);
        QStringList list{QStringLiteral("old")};
        ListSerialPorts(list, tty.path());
        QVERIFY(list.isEmpty());
    }

    void unreadableListLeavesTheOldOne_data() {
        QTest::addColumn<bool>("missingFolder");
        QTest::newRow("folder missing") << true;
        QTest::newRow("an entry can't be read") << false;
    }

    void unreadableListLeavesTheOldOne() {
        QFETCH(bool, missingFolder);
        TtyClass tty;
        // A readable port beside the broken one: a list filled before the failure would show
        // ttyS0.
        tty.add(QStringLiteral("ttyS0"), true, "4");
        tty.add(QStringLiteral("ttyS1"), true);
        tty.breakType(QStringLiteral("ttyS1"));
        QStringList list{QStringLiteral("old")};
        try {
            ListSerialPorts(list,
                            missingFolder ? tty.path() + QStringLiteral("/none") : tty.path());
            QFAIL("an unreadable list was taken");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::portListUnreadable);
        }
        QCOMPARE(list, QStringList{QStringLiteral("old")});
    }
};

QTEST_GUILESS_MAIN(TestSerialPortList)
#include "test_serial_port_list.moc"
