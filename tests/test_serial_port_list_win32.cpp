// The port list on Windows: the values of a registry key laid out as SERIALCOMM. The
// tests lay out keys of their own under the user's hive; the system's key is read as the
// test runner under Wine made it, naming the ports it mapped.

#include "platform/com_error.h"
#include "platform/private/win32_serial_api.h"
#include "platform/serial_port_list.h"

#include <QTest>
#include <QUuid>

#include <windows.h>

namespace {

const QString kTestRoot = QStringLiteral("Software\\HX711 terminal tests\\");

// A key of the test's own, deleted when it goes.
class PortKey {
public:
    PortKey()
        : m_path(kTestRoot + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        RegCreateKeyExW(HKEY_CURRENT_USER, wide(m_path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &m_key, nullptr);
    }
    PortKey(const PortKey&) = delete;
    PortKey& operator=(const PortKey&) = delete;
    ~PortKey() {
        RegCloseKey(m_key);
        RegDeleteKeyW(HKEY_CURRENT_USER, wide(m_path));
    }

    QString source() const { return QStringLiteral("HKEY_CURRENT_USER\\") + m_path; }

    void add(const QString& device, const QString& port) {
        const QString data = port + QChar(0);
        RegSetValueExW(m_key, wide(device), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.utf16()),
                       DWORD(data.size() * sizeof(wchar_t)));
    }

    void addNumber(const QString& device) {
        const DWORD number = 3;
        RegSetValueExW(m_key, wide(device), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                       sizeof number);
    }

private:
    static LPCWSTR wide(const QString& text) { return reinterpret_cast<LPCWSTR>(text.utf16()); }

    QString m_path;
    HKEY m_key = nullptr;
};

LONG WINAPI failingEnum(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
    return ERROR_ACCESS_DENIED;
}

LONG WINAPI failingOpen(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY) {
    return ERROR_ACCESS_DENIED;
}

} // namespace

class TestSerialPortListWin32 : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { win32Serial() = Win32SerialApi{}; }

    // COM10 before COM3, case ignored, a name reported twice listed twice.
    void sortedByLocale() {
        PortKey key;
        key.add(QStringLiteral("\\Device\\Serial2"), QStringLiteral("COM3"));
        key.add(QStringLiteral("\\Device\\Serial9"), QStringLiteral("COM10"));
        key.add(QStringLiteral("\\Device\\VCP0"), QStringLiteral("com4"));
        key.add(QStringLiteral("\\Device\\VCP1"), QStringLiteral("COM3"));
        QStringList list{QStringLiteral("old")};
        ListSerialPorts(list, key.source());
        QCOMPARE(list, (QStringList{QStringLiteral("COM10"), QStringLiteral("COM3"),
                                    QStringLiteral("COM3"), QStringLiteral("com4")}));
    }

    // Windows makes the key only once a serial port has appeared.
    void missingKeyListsNoPort() {
        QStringList list{QStringLiteral("old")};
        ListSerialPorts(list, QStringLiteral("HKEY_CURRENT_USER\\") + kTestRoot +
                                  QStringLiteral("no such key"));
        QVERIFY(list.isEmpty());
    }

    void unreadable_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("the key can't be opened") << 0;
        QTest::newRow("an entry can't be read") << 1;
        QTest::newRow("an entry is no name") << 2;
        QTest::newRow("no hive of that name") << 3;
    }

    // The list's own text, and the caller's list left as it was.
    void unreadable() {
        QFETCH(int, fault);
        PortKey key;
        key.add(QStringLiteral("\\Device\\Serial0"), QStringLiteral("COM1"));
        QString source = key.source();
        if (fault == 0)
            win32Serial().regOpenKey = failingOpen;
        if (fault == 1)
            win32Serial().regEnumValue = failingEnum;
        if (fault == 2)
            key.addNumber(QStringLiteral("\\Device\\Serial1"));
        if (fault == 3)
            source = QStringLiteral("HKEY_NOWHERE\\Ports");
        QStringList list{QStringLiteral("old")};
        try {
            ListSerialPorts(list, source);
            QFAIL("the list was read");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::portListUnreadable);
        }
        QCOMPARE(list, QStringList{QStringLiteral("old")});
    }

    // The system's own list names exactly the ports the runner mapped (its null-modem pairs'
    // port ends), as Windows names them to every program.
    void systemList() {
        const QStringList pairs =
            qEnvironmentVariable("HX711_SYSTEM_PORTS").split(u',', Qt::SkipEmptyParts);
        if (pairs.isEmpty())
            QSKIP("not run by tests/wine/run, which names the ports it lists");
        QStringList list;
        ListSerialPorts(list);
        QCOMPARE(list, pairs);
    }
};

QTEST_GUILESS_MAIN(TestSerialPortListWin32)
#include "test_serial_port_list_win32.moc"
