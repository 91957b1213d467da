/*
 * Takes the device end of a ready-made null-modem pair as a Windows serial port and moves bytes
 * over it with time limits. The constructor picks a pair from the environment, opens its device
 * end and sets it raw; a null handle then means unplugged. Reads and writes depend on the
 * time-outs that setWriteLimit puts on the handle, and these stay in force until the next call.
 */
#include "tools/pseudo_terminal.h"

#include <QStringList>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include <windows.h>

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": error " + std::to_string(GetLastError()));
}

// The next pair to take; the runner makes a pair afresh once its device end has closed.
std::atomic<int> g_nextPair{0};

} // namespace

PseudoTerminal::PseudoTerminal() {
    const QStringList pairs =
        qEnvironmentVariable("HX711_NULL_MODEMS").split(u',', Qt::SkipEmptyParts);
    if (pairs.isEmpty())
        throw std::runtime_error("HX711_NULL_MODEMS names no pair: run under tests/wine/run");
    // The counter wraps round the list: with two pairs, successive objects take pairs 0, 1, 0 and
    // so on.
    const QStringList ends = pairs[g_nextPair++ % pairs.size()].split(u':');
    if (ends.size() != 2)
        throw std::runtime_error("HX711_NULL_MODEMS: a pair is PORT:DEVICE");
    m_slavePath = ends[0];
    // The device prefix is needed to open ports numbered above COM9, such as com41.
    const QString device = QStringLiteral("\\\\.\\") + ends[1];
    m_device = CreateFileW(reinterpret_cast<LPCWSTR>(device.utf16()), GENERIC_READ | GENERIC_WRITE,
                           0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_device == INVALID_HANDLE_VALUE) {
        // CreateFileW reports failure with a value that isn't null, while the other methods test
        // for null.
        m_device = nullptr;
        fail("device end of the pair");
    }
    DCB raw{};
    raw.DCBlength = sizeof raw;
    // Reading the current state first keeps sensible values in the fields not set below.
    if (!GetCommState(m_device, &raw)) {
        unplug();
        fail("GetCommState");
    }
    raw.BaudRate = CBR_9600;
    raw.ByteSize = 8;
    raw.Parity = NOPARITY;
    raw.StopBits = ONESTOPBIT;
    raw.fBinary = TRUE;
    raw.fOutX = raw.fInX = FALSE;
    raw.fNull = FALSE;
    // The limit set here also makes reads return at once, which readAvailable needs from its first
    // call.
    if (!SetCommState(m_device, &raw) || !setWriteLimit(0)) {
        unplug();
        fail("device end set-up");
    }
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : m_device(std::exchange(other.m_device, nullptr))
    , m_slavePath(std::move(other.m_slavePath)) {}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
    if (this != &other) {
        unplug();
        m_device = std::exchange(other.m_device, nullptr);
        m_slavePath = std::move(other.m_slavePath);
    }
    return *this;
}

PseudoTerminal::~PseudoTerminal() {
    unplug();
}

void PseudoTerminal::unplug() {
    if (m_device)
        CloseHandle(std::exchange(m_device, nullptr));
}

// Reads never wait; a write waits at most timeoutMs (0: hardly at all) for the line.
bool PseudoTerminal::setWriteLimit(int timeoutMs) {
    // A write constant of 0 would mean no time limit at all, so 0 becomes 1 ms. MAXDWORD with two
    // zeros makes a read return what is already queued.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, DWORD(std::max(timeoutMs, 1))};
    return SetCommTimeouts(m_device, &timeouts) != FALSE;
}

qsizetype PseudoTerminal::write(const QByteArray& bytes) {
    DWORD put = 0;
    // The limit is set again for each write, since an earlier writeAll may have left a long one.
    if (!m_device || bytes.isEmpty() || !setWriteLimit(0) ||
        !WriteFile(m_device, bytes.constData(), DWORD(bytes.size()), &put, nullptr))
        return 0;
    return put;
}

bool PseudoTerminal::writeAll(const QByteArray& bytes, int timeoutMs) {
    DWORD put = 0;
    // One WriteFile carries everything and the driver keeps the time; a short count gives false.
    return m_device && setWriteLimit(timeoutMs) &&
           WriteFile(m_device, bytes.constData(), DWORD(bytes.size()), &put, nullptr) &&
           put == DWORD(bytes.size());
}

QByteArray PseudoTerminal::readAvailable() {
    QByteArray all;
    char buffer[4096];
    DWORD got = 0;
    // An empty queue gives a successful read of 0 bytes, which ends the loop.
    while (m_device && ReadFile(m_device, buffer, sizeof buffer, &got, nullptr) && got > 0)
        all.append(buffer, got);
    return all;
}
