// What the serial component does on Windows: the Win32 calls it makes with the line's
// settings, and the text of each failure. Failures that neither a pseudo-terminal nor
// Wine can produce (another program holding the port, a driver refusing the settings)
// are made by replacing one call of the component's Win32 table; every other call is
// the system's own, on a port of the test's own.

#include "platform/com_error.h"
#include "platform/com_port.h"
#include "platform/private/win32_serial_api.h"
#include "tests/support/open_link.h"
#include "tests/support/process_probe.h"
#include "tools/pseudo_terminal.h"

#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <thread>

#include <windows.h>

namespace {

// What the replaced calls saw; the replacements are plain functions, so they keep it here.
struct Seen {
    QStringList calls;
    DCB state{};
    COMMTIMEOUTS timeouts{};
    COMMTIMEOUTS heldTimeouts{};
    DWORD inQueue = 0;
    DWORD outQueue = 0;
    QList<DWORD> purges;
};
Seen g_seen;

// The call of a row to fail, and the Win32 error it fails with.
QString g_failing;
DWORD g_failure = 0;
// Whether the line takes only the first half of each write, as one that stopped reading.
bool g_takesHalf = false;

bool failsNow(const char* call) {
    g_seen.calls.append(QString::fromLatin1(call));
    if (g_failing != QLatin1String(call))
        return false;
    SetLastError(g_failure);
    return true;
}

HANDLE WINAPI createFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE model) {
    if (failsNow("CreateFile"))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI setupComm(HANDLE port, DWORD inQueue, DWORD outQueue) {
    g_seen.inQueue = inQueue;
    g_seen.outQueue = outQueue;
    return !failsNow("SetupComm") && SetupComm(port, inQueue, outQueue);
}

BOOL WINAPI getCommState(HANDLE port, LPDCB state) {
    return !failsNow("GetCommState") && GetCommState(port, state);
}

BOOL WINAPI setCommState(HANDLE port, LPDCB state) {
    g_seen.state = *state;
    return !failsNow("SetCommState") && SetCommState(port, state);
}

BOOL WINAPI getCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
    const bool read = !failsNow("GetCommTimeouts") && GetCommTimeouts(port, timeouts);
    g_seen.heldTimeouts = *timeouts;
    return read;
}

BOOL WINAPI setCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
    g_seen.timeouts = *timeouts;
    return !failsNow("SetCommTimeouts") && SetCommTimeouts(port, timeouts);
}

BOOL WINAPI setCommMask(HANDLE port, DWORD mask) {
    return !failsNow("SetCommMask") && SetCommMask(port, mask);
}

BOOL WINAPI escapeCommFunction(HANDLE port, DWORD function) {
    return !failsNow("EscapeCommFunction") && EscapeCommFunction(port, function);
}

BOOL WINAPI purgeComm(HANDLE port, DWORD flags) {
    g_seen.purges.append(flags);
    return !failsNow("PurgeComm") && PurgeComm(port, flags);
}

BOOL WINAPI writeFile(HANDLE port, LPCVOID bytes, DWORD size, LPDWORD put,
                      LPOVERLAPPED overlapped) {
    return !failsNow("WriteFile") &&
           WriteFile(port, bytes, g_takesHalf ? size / 2 : size, put, overlapped);
}

BOOL WINAPI readFile(HANDLE port, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    return !failsNow("ReadFile") && ReadFile(port, buffer, size, got, overlapped);
}

BOOL WINAPI waitCommEvent(HANDLE port, LPDWORD mask, LPOVERLAPPED overlapped) {
    return !failsNow("WaitCommEvent") && WaitCommEvent(port, mask, overlapped);
}

// A write the port leaves pending until the wait for it is over, and how it then ends.
struct PendingWrite {
    OVERLAPPED* overlapped = nullptr;
    DWORD waitedMs = 0;
    bool cancelled = false;
    // Whether the port tells of its end before the wait is over.
    bool endsInTime = false;
    BOOL done = FALSE;
    DWORD error = ERROR_SUCCESS;
    DWORD moved = 0;
};
PendingWrite g_write;

BOOL WINAPI writeLeftPending(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED overlapped) {
    g_write.overlapped = overlapped;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

bool isTheWrite(const OVERLAPPED* overlapped) {
    return g_write.overlapped && overlapped == g_write.overlapped;
}

DWORD WINAPI waitForSingleObject(HANDLE object, DWORD ms) {
    if (!g_write.overlapped || object != g_write.overlapped->hEvent)
        return WaitForSingleObject(object, ms);
    g_write.waitedMs = ms;
    return g_write.endsInTime ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// A wait for bytes on Windows tells only of bytes that come after it began; Wine's tells
// of those already waiting too. So after the first few, which go to the system, the waits
// stay pending as they do on Windows when no byte comes after them, until cancelled.
struct WindowsWaits {
    int fromTheSystem = 0;
    OVERLAPPED* pending = nullptr;
    bool cancelled = false;
};
WindowsWaits g_waits;

BOOL WINAPI waitCommEventForNewBytes(HANDLE port, LPDWORD mask, LPOVERLAPPED overlapped) {
    if (g_waits.fromTheSystem > 0) {
        --g_waits.fromTheSystem;
        return WaitCommEvent(port, mask, overlapped);
    }
    g_waits.pending = overlapped;
    g_waits.cancelled = false;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

bool isThePendingWait(const OVERLAPPED* overlapped) {
    return g_waits.pending && overlapped == g_waits.pending;
}

BOOL WINAPI cancelIoEx(HANDLE port, LPOVERLAPPED overlapped) {
    if (isThePendingWait(overlapped)) {
        g_waits.cancelled = true;
        return TRUE;
    }
    if (!isTheWrite(overlapped))
        return CancelIoEx(port, overlapped);
    g_write.cancelled = true;
    return TRUE;
}

BOOL WINAPI getOverlappedResult(HANDLE port, LPOVERLAPPED overlapped, LPDWORD moved, BOOL wait) {
    if (isTheWrite(overlapped)) {
        *moved = g_write.moved;
        SetLastError(g_write.error);
        return g_write.done;
    }
    if (isThePendingWait(overlapped)) {
        SetLastError(g_waits.cancelled ? ERROR_OPERATION_ABORTED : ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    return !failsNow("GetOverlappedResult") && GetOverlappedResult(port, overlapped, moved, wait);
}

// A call that succeeds may leave any code as the last error; this one always leaves one,
// so that a failure is reported only by the code its own call left.
constexpr DWORD kLeftBySuccess = ERROR_INVALID_HANDLE;
BOOL WINAPI resetEvent(HANDLE event) {
    const BOOL reset = ResetEvent(event);
    SetLastError(kLeftBySuccess);
    return reset;
}

HANDLE WINAPI createEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL signalled,
                          LPCWSTR name) {
    if (failsNow("CreateEvent"))
        return nullptr;
    return CreateEventW(security, manualReset, signalled, name);
}

// Puts the replacements in for a test function and the system's calls back after it.
struct FakeCalls {
    FakeCalls() {
        g_seen = Seen{};
        g_write = PendingWrite{};
        g_waits = WindowsWaits{};
        Win32SerialApi& api = win32Serial();
        api.createFile = createFile;
        api.setupComm = setupComm;
        api.getCommState = getCommState;
        api.setCommState = setCommState;
        api.getCommTimeouts = getCommTimeouts;
        api.setCommTimeouts = setCommTimeouts;
        api.setCommMask = setCommMask;
        api.escapeCommFunction = escapeCommFunction;
        api.purgeComm = purgeComm;
        api.readFile = readFile;
        api.waitCommEvent = waitCommEvent;
        api.getOverlappedResult = getOverlappedResult;
        api.resetEvent = resetEvent;
    }
    ~FakeCalls() {
        win32Serial() = Win32SerialApi{};
        g_failing.clear();
        g_takesHalf = false;
    }
};

// The calls an open makes, in order, up to the failing one; then, as the device closes,
// the settings it had read before the failure are put back.
QStringList callsOfAFailedOpen(const QString& failing) {
    const QStringList all{QStringLiteral("CreateFile"),      QStringLiteral("SetupComm"),
                          QStringLiteral("GetCommState"),    QStringLiteral("SetCommState"),
                          QStringLiteral("GetCommTimeouts"), QStringLiteral("SetCommTimeouts"),
                          QStringLiteral("SetCommMask"),     QStringLiteral("PurgeComm")};
    const qsizetype at = all.indexOf(failing);
    QStringList calls = all.mid(0, at + 1);
    if (at > all.indexOf(QStringLiteral("GetCommState")))
        calls.append(QStringLiteral("SetCommState"));
    if (at > all.indexOf(QStringLiteral("GetCommTimeouts")))
        calls.append(QStringLiteral("SetCommTimeouts"));
    return calls;
}

// Leaves the port at another speed, as another program might.
void leaveAsAnotherProgramDid(const QString& port) {
    const QString path = QStringLiteral("\\\\.\\") + port;
    const HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(handle != INVALID_HANDLE_VALUE);
    DCB state{};
    state.DCBlength = sizeof state;
    QVERIFY(GetCommState(handle, &state));
    state.BaudRate = 19200;
    QVERIFY(SetCommState(handle, &state));
    CloseHandle(handle);
}

} // namespace

class TestComPortWin32 : public QObject {
    Q_OBJECT

private slots:
    // What Qt and the system make once, on the first use of a port, is made before any
    // test counts handles.
    void initTestCase() {
        OpenLink open;
        QVERIFY(open.link.Close());
    }

    void missingPort_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("the port box's own text") << "cbPort";
        // Above COM256: the test prefix holds empty folders in the place of the others.
        QTest::newRow("a COM port no one made") << "COM999";
        QTest::newRow("empty") << "";
        QTest::newRow("name cut by a NUL") << QStringLiteral("COM21%1x").arg(QChar(0));
    }

    // The system's own answer for a port that is not there, unfaked.
    void missingPort() {
        QFETCH(QString, port);
        TBComPort link;
        link.SetPort(port);
        expectOpenRefused(link, ComText::noSuchPort);
    }

    void openFailures_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("held by another program")
            << "CreateFile" << int(ERROR_ACCESS_DENIED) << ComText::portBusy;
        QTest::newRow("shared elsewhere")
            << "CreateFile" << int(ERROR_SHARING_VIOLATION) << ComText::portBusy;
        QTest::newRow("no such port")
            << "CreateFile" << int(ERROR_FILE_NOT_FOUND) << ComText::noSuchPort;
        QTest::newRow("a device that will not open")
            << "CreateFile" << int(ERROR_GEN_FAILURE) << ComText::setupComm;
        QTest::newRow("queues refused")
            << "SetupComm" << int(ERROR_INVALID_PARAMETER) << ComText::setupComm;
        QTest::newRow("line format unreadable")
            << "GetCommState" << int(ERROR_GEN_FAILURE) << ComText::setCommState;
        QTest::newRow("line format refused")
            << "SetCommState" << int(ERROR_INVALID_PARAMETER) << ComText::setCommState;
        QTest::newRow("time-outs unreadable")
            << "GetCommTimeouts" << int(ERROR_GEN_FAILURE) << ComText::setCommTimeouts;
        QTest::newRow("time-outs refused")
            << "SetCommTimeouts" << int(ERROR_INVALID_PARAMETER) << ComText::setCommTimeouts;
        QTest::newRow("events refused")
            << "SetCommMask" << int(ERROR_INVALID_PARAMETER) << ComText::setCommMask;
        QTest::newRow("queues not discarded")
            << "PurgeComm" << int(ERROR_GEN_FAILURE) << ComText::purgeComm;
    }

    // Each failure has its own text, the calls stop at it, and nothing stays open: the
    // same port opens at once afterwards, with the line format it had before.
    void openFailures() {
        QFETCH(QString, call);
        QFETCH(int, error);
        QFETCH(QString, text);
        PseudoTerminal device;
        const int handles = openDescriptorCount();
        {
            FakeCalls fake;
            g_failing = call;
            g_failure = DWORD(error);
            TBComPort link;
            link.SetPort(device.slavePath());
            expectOpenRefused(link, text);
            QCOMPARE(g_seen.calls, callsOfAFailedOpen(call));
        }
        QCOMPARE(openDescriptorCount(), handles);
        TBComPort plain;
        plain.SetPort(device.slavePath());
        QVERIFY(plain.Open());
    }

    // The line's settings reach the port as Win32 takes them: the queues, 9600 8N1 in
    // binary mode without flow control, DTR and RTS low, nothing replaced on a line
    // error; reads that return at once, writes given 100 ms a byte plus a second.
    void settingsAsWin32TakesThem() {
        FakeCalls fake;
        OpenLink open;
        QCOMPARE(g_seen.inQueue, DWORD(2048));
        QCOMPARE(g_seen.outQueue, DWORD(2048));
        const DCB& state = g_seen.state;
        QCOMPARE(state.BaudRate, DWORD(9600));
        QCOMPARE(state.ByteSize, BYTE(8));
        QCOMPARE(state.Parity, BYTE(NOPARITY));
        QCOMPARE(state.StopBits, BYTE(ONESTOPBIT));
        QCOMPARE(state.fBinary, DWORD(TRUE));
        QCOMPARE(state.fOutxCtsFlow | state.fOutxDsrFlow | state.fOutX | state.fInX, DWORD(0));
        QCOMPARE(state.fDtrControl, DWORD(DTR_CONTROL_DISABLE));
        QCOMPARE(state.fRtsControl, DWORD(RTS_CONTROL_DISABLE));
        QCOMPARE(state.fErrorChar | state.fNull | state.fAbortOnError | state.fParity, DWORD(0));
        const COMMTIMEOUTS& timeouts = g_seen.timeouts;
        QCOMPARE(timeouts.ReadIntervalTimeout, MAXDWORD);
        QCOMPARE(timeouts.ReadTotalTimeoutMultiplier, DWORD(0));
        QCOMPARE(timeouts.ReadTotalTimeoutConstant, DWORD(0));
        QCOMPARE(timeouts.WriteTotalTimeoutMultiplier, DWORD(100));
        QCOMPARE(timeouts.WriteTotalTimeoutConstant, DWORD(1000));
    }

    // Closing puts back the line format and time-outs the port had before it opened, after
    // the discard, but with DTR and RTS low: restoring them must never reset the board.
    void closeRestoresWhatThePortHad() {
        PseudoTerminal device;
        leaveAsAnotherProgramDid(device.slavePath());
        FakeCalls fake;
        TBComPort link;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        const COMMTIMEOUTS held = g_seen.heldTimeouts;
        g_seen.calls.clear();
        QVERIFY(link.Close());
        // The wait for arrivals ends first, so that nothing is pending when the port goes.
        QCOMPARE(g_seen.calls,
                 (QStringList{QStringLiteral("SetCommMask"), QStringLiteral("GetOverlappedResult"),
                              QStringLiteral("PurgeComm"), QStringLiteral("SetCommState"),
                              QStringLiteral("SetCommTimeouts")}));
        QCOMPARE(g_seen.state.BaudRate, DWORD(19200));
        QCOMPARE(g_seen.state.fDtrControl, DWORD(DTR_CONTROL_DISABLE));
        QCOMPARE(g_seen.state.fRtsControl, DWORD(RTS_CONTROL_DISABLE));
        QCOMPARE(g_seen.timeouts.ReadIntervalTimeout, held.ReadIntervalTimeout);
        QCOMPARE(g_seen.timeouts.WriteTotalTimeoutConstant, held.WriteTotalTimeoutConstant);
        QVERIFY(g_seen.timeouts.WriteTotalTimeoutConstant != 1000);
    }

    // DTR goes through EscapeCommFunction, and its failure (a board pulled, a driver
    // without the line) has its own text and leaves the link open.
    void dtr() {
        OpenLink open;
        TBComPort& link = open.link;
        link.SetDTR(true);
        QVERIFY(link.isDtrOn());
        FakeCalls fake;
        g_failing = QStringLiteral("EscapeCommFunction");
        g_failure = ERROR_GEN_FAILURE;
        QVERIFY_THROWS_EXCEPTION(EComPort, link.SetDTR(false));
        QVERIFY(link.isOpen());
    }

    // A failed discard at close is reported, and the port is released all the same.
    void purgeFailureAtClose() {
        const int handles = openDescriptorCount();
        {
            OpenLink open;
            TBComPort& link = open.link;
            FakeCalls fake;
            g_failing = QStringLiteral("PurgeComm");
            g_failure = ERROR_GEN_FAILURE;
            try {
                link.Close();
                QFAIL("Close succeeded");
            } catch (const EComPort& e) {
                QCOMPARE(e.text(), ComText::purgeComm);
            }
            QVERIFY(!link.isOpen());
        }
        QCOMPARE(openDescriptorCount(), handles);
    }

    void failedWriteDiscardsItsRest_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("takesHalf");
        QTest::newRow("the system fails the write") << "WriteFile" << false;
        QTest::newRow("the line takes part of it in its time") << "" << true;
        QTest::newRow("a write that goes out whole") << "" << false;
    }

    // What a failed write left queued is discarded, so that none of it reaches the device
    // later; the received bytes stay. A write that goes out whole discards nothing.
    void failedWriteDiscardsItsRest() {
        QFETCH(QString, failing);
        QFETCH(bool, takesHalf);
        OpenLink open;
        TBComPort& link = open.link;
        FakeCalls fake;
        win32Serial().writeFile = writeFile;
        g_failing = failing;
        g_failure = ERROR_GEN_FAILURE;
        g_takesHalf = takesHalf;
        const QByteArray command = QByteArray("ABCDEFG").repeated(14) + '\r';
        const bool fails = !failing.isEmpty() || takesHalf;
        if (fails) {
            try {
                link.WriteStr(command);
                QFAIL("the write succeeded");
            } catch (const EComPort& e) {
                QCOMPARE(e.text(), ComText::writeFailed);
            }
        } else {
            QCOMPARE(link.WriteStr(command), int(command.size()));
        }
        QCOMPARE(g_seen.purges,
                 fails ? QList<DWORD>{PURGE_TXABORT | PURGE_TXCLEAR} : QList<DWORD>{});
        QVERIFY(link.isOpen());
    }

    void receiveFailures_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("the wait for bytes fails") << "WaitCommEvent";
        QTest::newRow("the wait for bytes ends in failure") << "GetOverlappedResult";
        QTest::newRow("the read fails") << "ReadFile";
    }

    // A port that can no longer wait for bytes, or read them, ends notifications with the
    // system's reason kept and stays quiet; writes go on.
    void receiveFailures() {
        QFETCH(QString, call);
        OpenLink open;
        auto& [device, link, received] = open;
        FakeCalls fake;
        g_failing = call;
        g_failure = ERROR_GEN_FAILURE;
        // The wait that is pending now ends with these bytes; it fails, or the read, or the
        // next wait.
        QVERIFY(device.writeAll("Weight: 1"));
        QTRY_VERIFY(!link.receiveError().isEmpty());
        QCOMPARE(link.receiveError(), qt_error_string(int(ERROR_GEN_FAILURE)));
        const double cpuBefore = processCpuMs();
        serveEventsFor(500);
        QVERIFY2(processCpuMs() - cpuBefore < 100, "the process stays idle");
        QVERIFY(received.pieces.size() <= 1);
        QVERIFY(link.isOpen());
        g_failing.clear();
        QCOMPARE(link.WriteStr("t\r"), 2);
    }

    void writeTimeOut_data() {
        QTest::addColumn<bool>("endsInTime");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("moved");
        QTest::addColumn<QString>("reason");
        const QString oneOfTwo = QStringLiteral("1 of 2");
        QTest::newRow("a port that ignores its time-outs is given up")
            << false << false << int(ERROR_OPERATION_ABORTED) << 1 << oneOfTwo;
        QTest::newRow("the port's time-out ends the write short")
            << true << true << int(ERROR_SUCCESS) << 1 << oneOfTwo;
        QTest::newRow("the port reports its time-out as a failure")
            << true << false << int(ERROR_SEM_TIMEOUT) << 1 << oneOfTwo;
        QTest::newRow("the write fails") << true << false << int(ERROR_GEN_FAILURE) << 0
                                         << qt_error_string(int(ERROR_GEN_FAILURE));
    }

    // A write is waited for as long as its time-out, 100 ms a byte and a second more, and
    // then given up; one that did not put every byte out is a write error that says why,
    // and the link stays open. (The link receives nothing, so the write waits in one
    // piece, not in looks at the receive queue.)
    void writeTimeOut() {
        QFETCH(bool, endsInTime);
        QFETCH(bool, done);
        QFETCH(int, error);
        QFETCH(int, moved);
        QFETCH(QString, reason);
        OpenLink open;
        TBComPort& link = open.link;
        link.stopReceiving(QStringLiteral("nothing to receive"));
        FakeCalls fake;
        Win32SerialApi& api = win32Serial();
        api.writeFile = writeLeftPending;
        api.waitForSingleObject = waitForSingleObject;
        api.cancelIoEx = cancelIoEx;
        g_write.endsInTime = endsInTime;
        g_write.done = done;
        g_write.error = DWORD(error);
        g_write.moved = DWORD(moved);
        try {
            link.WriteStr("t\r");
            QFAIL("the write counted as done");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::writeFailed);
            QVERIFY2(e.reason().contains(reason), qPrintable(e.reason()));
        }
        g_write.overlapped = nullptr;
        QCOMPARE(g_write.waitedMs, DWORD(100 * 2 + 1000));
        QCOMPARE(g_write.cancelled, !endsInTime);
        QVERIFY(link.isOpen());
    }

    // A device end that reads nothing: the line takes a little and then nothing more, and
    // a write far larger than that is given up once its time-out has passed.
    void writeToALineThatTakesNothing() {
        OpenLink open;
        auto& [device, link, received] = open;
        link.Timeouts.WriteTotalMultiplier = 0;
        link.Timeouts.WriteTotalConstant = 300;
        // Once the device is heard, the line is joined end to end: the relay that stands
        // in for the cable drops what the port writes in its first moments.
        QVERIFY(device.writeAll("ready"));
        QTRY_COMPARE(received.all(), QByteArray("ready"));
        QElapsedTimer clock;
        clock.start();
        try {
            link.WriteStr(QByteArray(1 << 20, 'x'));
            QFAIL("the write counted as done");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::writeFailed);
        }
        QVERIFY2(clock.elapsed() >= 290 && clock.elapsed() < 3000,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(link.isOpen());
    }

    // Bytes that come while a handler runs, when the port waits for none, are already
    // in its queue when it waits again, and Windows tells of no byte that came before a
    // wait began: they are handed over once the handler returns, without another byte.
    void bytesWaitingWhenListeningAgain() {
        FakeCalls fake;
        win32Serial().waitCommEvent = waitCommEventForNewBytes;
        win32Serial().cancelIoEx = cancelIoEx;
        // The wait that sees the first bytes.
        g_waits.fromTheSystem = 1;
        PseudoTerminal device;
        TBComPort link;
        QList<QByteArray> pieces;
        link.OnRxChar = [&](TBComPort&, const QByteArray& bytes, qint64) {
            pieces.append(bytes);
            if (pieces.size() == 1) {
                QVERIFY(device.writeAll("second"));
                // Long enough for them to cross the cable into the port's queue.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        };
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        QVERIFY(device.writeAll("first"));
        QTRY_COMPARE(pieces, (QList<QByteArray>{"first", "second"}));
        QVERIFY(g_waits.pending);
        QVERIFY(link.Close());
        QVERIFY(g_waits.cancelled);
    }

    // A link whose notifier got no event to wait with opens all the same, and its
    // notifications end at once with the reason CreateEvent gave, however many calls came
    // between and whatever code they left.
    void noEventToWaitWith() {
        PseudoTerminal device;
        FakeCalls fake;
        win32Serial().createEvent = createEvent;
        g_failing = QStringLiteral("CreateEvent");
        g_failure = ERROR_NOT_ENOUGH_MEMORY;
        TBComPort link;
        g_failing.clear();
        link.SetPort(device.slavePath());
        SetLastError(kLeftBySuccess);
        QVERIFY(link.Open());
        const QString reason = qt_error_string(int(ERROR_NOT_ENOUGH_MEMORY));
        QVERIFY(reason != qt_error_string(int(kLeftBySuccess)));
        QTRY_COMPARE(link.receiveError(), reason);
        QVERIFY(link.isOpen());
        QCOMPARE(link.WriteStr("t\r"), 2);
    }
};

QTEST_GUILESS_MAIN(TestComPortWin32)
#include "test_com_port_win32.moc"
