#include "platform/com_device.h"

#include "platform/com_error.h"
#include "platform/private/win32_serial_api.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include <windows.h>

struct ComDevice::SavedState {
    DCB state{};
    COMMTIMEOUTS timeouts{};
    bool hasState = false;
    bool hasTimeouts = false;
};

namespace {

HANDLE deviceHandle(const ComDevice& device) {
    return reinterpret_cast<HANDLE>(device.nativeHandle());
}

QString systemReason(DWORD error) {
    return qt_error_string(static_cast<int>(error));
}

[[noreturn]] void fail(const QString& text, DWORD error = GetLastError()) {
    throw EComPort(text, systemReason(error));
}

// An event for one overlapped transfer: a handle without its own event is signalled by
// the device itself, which some drivers (and Wine) do before the transfer is complete.
class TransferEvent {
public:
    TransferEvent()
        : m_event(win32Serial().createEvent(nullptr, TRUE, FALSE, nullptr)) {}
    TransferEvent(const TransferEvent&) = delete;
    TransferEvent& operator=(const TransferEvent&) = delete;
    ~TransferEvent() {
        if (m_event)
            win32Serial().closeHandle(m_event);
    }
    bool isValid() const { return m_event != nullptr; }
    OVERLAPPED& overlapped() {
        m_overlapped = OVERLAPPED{};
        m_overlapped.hEvent = m_event;
        return m_overlapped;
    }

private:
    HANDLE m_event;
    OVERLAPPED m_overlapped{};
};

BYTE byteSizeBits(TByteSize size) {
    switch (size) {
    case TByteSize::bs5:
        return 5;
    case TByteSize::bs6:
        return 6;
    case TByteSize::bs7:
        return 7;
    case TByteSize::bs8:
        break;
    }
    return 8;
}

BYTE parityCode(TParity parity) {
    switch (parity) {
    case TParity::paOdd:
        return ODDPARITY;
    case TParity::paEven:
        return EVENPARITY;
    case TParity::paMark:
        return MARKPARITY;
    case TParity::paSpace:
        return SPACEPARITY;
    case TParity::paNone:
        break;
    }
    return NOPARITY;
}

BYTE stopBitsCode(TStopBits stopBits) {
    switch (stopBits) {
    case TStopBits::sb1_5:
        return ONE5STOPBITS;
    case TStopBits::sb2:
        return TWOSTOPBITS;
    case TStopBits::sb1:
        break;
    }
    return ONESTOPBIT;
}

// The line format of settings on top of what the port held: raw bytes both ways, no flow
// control of either kind, DTR and RTS low, and nothing replaced, dropped or stopped on a
// line error, so that every byte is delivered as it came.
DCB lineFormat(DCB held, const ComSettings& settings) {
    held.DCBlength = sizeof held;
    held.BaudRate = static_cast<DWORD>(settings.BaudRate);
    held.ByteSize = byteSizeBits(settings.ByteSize);
    held.Parity = parityCode(settings.Parity);
    held.StopBits = stopBitsCode(settings.StopBits);
    held.fBinary = TRUE;
    held.fParity = FALSE;
    held.fOutxCtsFlow = FALSE;
    held.fOutxDsrFlow = FALSE;
    held.fDtrControl = DTR_CONTROL_DISABLE;
    held.fDsrSensitivity = FALSE;
    held.fOutX = FALSE;
    held.fInX = FALSE;
    held.fErrorChar = FALSE;
    held.fNull = FALSE;
    held.fRtsControl = RTS_CONTROL_DISABLE;
    held.fAbortOnError = FALSE;
    return held;
}

COMMTIMEOUTS commTimeouts(const ComTimeouts& timeouts) {
    return COMMTIMEOUTS{timeoutMs(timeouts.ReadInterval), timeoutMs(timeouts.ReadTotalMultiplier),
                        timeoutMs(timeouts.ReadTotalConstant),
                        timeoutMs(timeouts.WriteTotalMultiplier),
                        timeoutMs(timeouts.WriteTotalConstant)};
}

// A transfer that ended because its time was up, by the port's time-outs (Wine reports
// them as errors) or because it was given up here: what went out until then counts.
bool ranOutOfTime(DWORD error) {
    return error == ERROR_OPERATION_ABORTED || error == ERROR_TIMEOUT || error == WAIT_TIMEOUT ||
           error == ERROR_SEM_TIMEOUT;
}

constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// Windows tells of arriving bytes only through the one wait for line events that the
// arrival notifier keeps pending, and a second one on the port is refused. So a write that
// waits while bytes are waited for looks at the receive queue this often: a few byte times
// at 9600 baud, a quarter of the quiet time that ends a batch, so the bytes it finds count
// as arrived hardly later than the notifier would have seen them.
constexpr std::chrono::milliseconds kArrivalLook{5};

// Waits for an overlapped transfer started on handle; true when it completed, with the
// count it moved.
bool finish(HANDLE handle, OVERLAPPED& overlapped, BOOL started, DWORD& moved) {
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    return win32Serial().getOverlappedResult(handle, &overlapped, &moved, TRUE) != FALSE;
}

// Sets count to the bytes the system holds for reading. Returns false when the system
// can't tell; reason then says why.
bool bytesWaiting(const ComDevice& device, int& count, QString& reason) {
    // Also clears a line error, which would otherwise hold up reading on some drivers.
    DWORD errors = 0;
    COMSTAT status{};
    if (!win32Serial().clearCommError(deviceHandle(device), &errors, &status)) {
        reason = systemReason(GetLastError());
        return false;
    }
    count = static_cast<int>(std::min<DWORD>(status.cbInQue, INT_MAX));
    return true;
}

} // namespace

QString devicePath(const QString& portName) {
    return QStringLiteral("\\\\.\\") + portName;
}

QString openErrorText(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ComText::noSuchPort;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return ComText::portBusy;
    default:
        return ComText::setupComm;
    }
}

ComDevice::ComDevice() = default;

ComDevice::ComDevice(ComDevice&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kNoHandle))
    , m_saved(std::move(other.m_saved)) {}

ComDevice& ComDevice::operator=(ComDevice&& other) noexcept {
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, kNoHandle);
        m_saved = std::move(other.m_saved);
    }
    return *this;
}

ComDevice::~ComDevice() {
    close();
}

void ComDevice::close() noexcept {
    if (!isOpen())
        return;
    const Win32SerialApi& api = win32Serial();
    const HANDLE handle = deviceHandle(*this);
    if (m_saved) {
        // What the port held before, for the next program; but with DTR and RTS low, as
        // a closing port leaves them, so that putting it back never resets the board.
        if (m_saved->hasState) {
            DCB before = m_saved->state;
            before.fDtrControl = DTR_CONTROL_DISABLE;
            before.fRtsControl = RTS_CONTROL_DISABLE;
            api.setCommState(handle, &before);
        }
        if (m_saved->hasTimeouts)
            api.setCommTimeouts(handle, &m_saved->timeouts);
        m_saved.reset();
    }
    api.closeHandle(handle);
    m_handle = kNoHandle;
}

ComDevice ComDevice::open(const QString& portName, const ComSettings& settings) {
    const Win32SerialApi& api = win32Serial();
    const QString path = devicePath(portName);
    // A NUL would cut the name short and open some other device.
    if (portName.contains(QChar(0)))
        fail(ComText::noSuchPort, ERROR_INVALID_NAME);

    // No sharing: the port is ours alone until it closes.
    const HANDLE handle =
        api.createFile(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        fail(openErrorText(error), error);
    }
    ComDevice device;
    device.m_handle = reinterpret_cast<NativeHandle>(handle);
    device.m_saved = std::make_unique<SavedState>();

    // The queues first, then the line format, then the time-outs; each refusal has its
    // own text. What the port held is kept before it is changed.
    if (settings.InBufSize <= 0 || settings.OutBufSize <= 0)
        fail(ComText::setupComm, ERROR_INVALID_PARAMETER);
    if (!api.setupComm(handle, static_cast<DWORD>(settings.InBufSize),
                       static_cast<DWORD>(settings.OutBufSize)))
        fail(ComText::setupComm);

    SavedState& saved = *device.m_saved;
    saved.state.DCBlength = sizeof saved.state;
    if (!api.getCommState(handle, &saved.state))
        fail(ComText::setCommState);
    saved.hasState = true;
    DCB wanted = lineFormat(saved.state, settings);
    if (!api.setCommState(handle, &wanted))
        fail(ComText::setCommState);

    if (!readsNeverWait(settings.Timeouts))
        fail(ComText::setCommTimeouts, ERROR_INVALID_PARAMETER);
    if (!api.getCommTimeouts(handle, &saved.timeouts))
        fail(ComText::setCommTimeouts);
    saved.hasTimeouts = true;
    COMMTIMEOUTS timeouts = commTimeouts(settings.Timeouts);
    if (!api.setCommTimeouts(handle, &timeouts))
        fail(ComText::setCommTimeouts);

    // Only arriving bytes are waited for.
    if (!api.setCommMask(handle, EV_RXCHAR))
        fail(ComText::setCommMask);
    // What waited before this open belongs to no one.
    device.purge();
    return device;
}

void ComDevice::setDtr(bool on) {
    if (!win32Serial().escapeCommFunction(deviceHandle(*this), on ? SETDTR : CLRDTR))
        fail(ComText::escapeCommFunction);
}

bool ComDevice::readAvailable(QByteArray& out, qsizetype maxBytes, QString& reason) {
    int waiting = 0;
    if (!bytesWaiting(*this, waiting, reason))
        return false;
    // Only what waits is read: a read of more would wait for it on some drivers (Wine's
    // among them) whatever the time-outs say.
    if (waiting == 0)
        return true;
    const DWORD wanted = static_cast<DWORD>(std::min<qsizetype>(waiting, maxBytes));
    TransferEvent event;
    if (!event.isValid()) {
        reason = systemReason(GetLastError());
        return false;
    }
    const HANDLE handle = deviceHandle(*this);
    const qsizetype start = out.size();
    out.resize(start + wanted);
    OVERLAPPED& overlapped = event.overlapped();
    DWORD got = 0;
    const BOOL started =
        win32Serial().readFile(handle, out.data() + start, wanted, nullptr, &overlapped);
    const bool done = finish(handle, overlapped, started, got);
    const DWORD error = GetLastError();
    out.resize(start + (done ? got : 0));
    if (!done)
        reason = systemReason(error);
    return done;
}

int ComDevice::write(const QByteArray& bytes, std::chrono::milliseconds limit,
                     const WhileWriting& meanwhile) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    TransferEvent event;
    if (!event.isValid())
        fail(ComText::writeFailed);
    const Win32SerialApi& api = win32Serial();
    const HANDLE handle = deviceHandle(*this);
    OVERLAPPED& overlapped = event.overlapped();
    DWORD put = 0;
    const BOOL started = api.writeFile(handle, bytes.constData(), static_cast<DWORD>(bytes.size()),
                                       nullptr, &overlapped);
    if (!started && GetLastError() != ERROR_IO_PENDING)
        fail(ComText::writeFailed);
    // The port's own write time-outs end the transfer; should a driver ignore them, it is
    // given up here, and what went out until then is what counts.
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const WhileWriting::Watch watch = meanwhile.watch();
        auto wait = std::min(left, watch.lookIn.value_or(left));
        if (watch.onArrival)
            wait = std::min(wait, kArrivalLook);
        const DWORD ms = static_cast<DWORD>(
            std::clamp<long long>(wait.count(), 0, static_cast<long long>(INFINITE) - 1));
        if (api.waitForSingleObject(overlapped.hEvent, ms) == WAIT_OBJECT_0)
            break;
        // A wait that took all the time left ends the write.
        if (wait == left) {
            api.cancelIoEx(handle, &overlapped);
            break;
        }
        int waiting = 0;
        QString unused;
        meanwhile.serve(watch.onArrival && bytesWaiting(*this, waiting, unused) && waiting > 0);
    }
    if (!api.getOverlappedResult(handle, &overlapped, &put, TRUE) && !ranOutOfTime(GetLastError()))
        fail(ComText::writeFailed);
    return static_cast<int>(put);
}

void ComDevice::purge() {
    if (!win32Serial().purgeComm(deviceHandle(*this), kPurgeAll))
        fail(ComText::purgeComm);
}

void ComDevice::discardOutput() noexcept {
    // The failed write has ended already; the abort is for a driver that still counts it
    // as pending.
    win32Serial().purgeComm(deviceHandle(*this), PURGE_TXABORT | PURGE_TXCLEAR);
}
