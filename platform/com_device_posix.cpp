#include "platform/com_device.h"

#include "platform/com_error.h"
#include "platform/end_request.h"
#include "platform/private/posix_serial_api.h"
#include "platform/private/terminal_use_linux.h"
#include "platform/private/uucp_lock_posix.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

struct ComDevice::SavedState {
    termios found{};
    // Whether this open set the terminal's exclusive flag.
    bool setExclusive = false;
    UucpLock lock;
};

namespace {

int descriptor(const ComDevice& device) {
    return static_cast<int>(device.nativeHandle());
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString& text, int error) {
    throw EComPort(text, systemReason(error));
}

// The system names the class of most character devices; one it names, and not as a
// terminal, is no port and is not even opened (opening a device can have effects of its
// own). Pseudo-terminals have no entry and are told by isatty() after opening.
bool isKnownNonTerminal(dev_t device) {
    const QString entry =
        QStringLiteral("/sys/dev/char/%1:%2/subsystem").arg(major(device)).arg(minor(device));
    const QFileInfo subsystem(entry);
    return subsystem.exists() && subsystem.canonicalFilePath() != QLatin1String("/sys/class/tty");
}

// A device without modem-control lines (a pseudo-terminal, most of all) answers so.
bool hasNoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

// A line whose far end is gone: nothing can be discarded on it any more.
bool isHungUp(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

struct BaudCode {
    int baud;
    speed_t code;
};

constexpr std::array kBaudCodes{
    BaudCode{50, B50},           BaudCode{75, B75},           BaudCode{110, B110},
    BaudCode{134, B134},         BaudCode{150, B150},         BaudCode{200, B200},
    BaudCode{300, B300},         BaudCode{600, B600},         BaudCode{1200, B1200},
    BaudCode{1800, B1800},       BaudCode{2400, B2400},       BaudCode{4800, B4800},
    BaudCode{9600, B9600},       BaudCode{19200, B19200},     BaudCode{38400, B38400},
    BaudCode{57600, B57600},     BaudCode{115200, B115200},   BaudCode{230400, B230400},
    BaudCode{460800, B460800},   BaudCode{500000, B500000},   BaudCode{576000, B576000},
    BaudCode{921600, B921600},   BaudCode{1000000, B1000000}, BaudCode{1152000, B1152000},
    BaudCode{1500000, B1500000}, BaudCode{2000000, B2000000},
};

tcflag_t byteSizeFlag(TByteSize size) {
    switch (size) {
    case TByteSize::bs5:
        return CS5;
    case TByteSize::bs6:
        return CS6;
    case TByteSize::bs7:
        return CS7;
    case TByteSize::bs8:
        break;
    }
    return CS8;
}

tcflag_t parityFlags(TParity parity) {
    switch (parity) {
    case TParity::paOdd:
        return PARENB | PARODD;
    case TParity::paEven:
        return PARENB;
    case TParity::paMark:
        return PARENB | PARODD | CMSPAR;
    case TParity::paSpace:
        return PARENB | CMSPAR;
    case TParity::paNone:
        break;
    }
    return 0;
}

// The flags of c_cflag that make up the line format; the device must keep all of them.
constexpr tcflag_t kFormatFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

void applyLineFormat(int fd, const ComSettings& settings) {
    const auto baud = std::find_if(kBaudCodes.begin(), kBaudCodes.end(),
                                   [&](const BaudCode& b) { return b.baud == settings.BaudRate; });
    if (baud == kBaudCodes.end())
        fail(ComText::setCommState, EINVAL);

    termios wanted{};
    if (tcgetattr(fd, &wanted) != 0)
        fail(ComText::setCommState, errno);
    // Raw bytes both ways: no echo, no line editing, no character translation.
    cfmakeraw(&wanted);
    // No software flow control, and no parity checking or stripping, so that a byte
    // with a framing or parity error is delivered as it came, never marked or dropped.
    wanted.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK);
    // A break is no byte: read as a NUL it would cut the text it lands in.
    wanted.c_iflag |= IGNBRK;
    wanted.c_cflag &= ~(kFormatFlags);
    wanted.c_cflag |= byteSizeFlag(settings.ByteSize) | parityFlags(settings.Parity);
    if (settings.StopBits != TStopBits::sb1)
        wanted.c_cflag |= CSTOPB;
    // CLOCAL: no carrier needed. HUPCL: the last close drops DTR, which is how the
    // board learns that its terminal has gone.
    wanted.c_cflag |= CLOCAL | CREAD | HUPCL;
    wanted.c_cc[VMIN] = 1;
    wanted.c_cc[VTIME] = 0;
    if (cfsetispeed(&wanted, baud->code) != 0 || cfsetospeed(&wanted, baud->code) != 0)
        fail(ComText::setCommState, errno);
    if (tcsetattr(fd, TCSANOW, &wanted) != 0)
        fail(ComText::setCommState, errno);

    // tcsetattr succeeds when any part was taken; a driver may quietly keep its own
    // word size or parity (a pseudo-terminal is always 8N1), so check what it holds.
    termios held{};
    if (tcgetattr(fd, &held) != 0)
        fail(ComText::setCommState, errno);
    if ((held.c_cflag & kFormatFlags) != (wanted.c_cflag & kFormatFlags) ||
        cfgetospeed(&held) != baud->code)
        fail(ComText::setCommState, EINVAL);
}

void checkTimeouts(const ComTimeouts& timeouts) {
    if (!readsNeverWait(timeouts))
        fail(ComText::setCommTimeouts, EINVAL);
}

} // namespace

QString devicePath(const QString& portName) {
    return portName.contains(u'/') ? portName : QStringLiteral("/dev/") + portName;
}

QString openErrorText(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EISDIR:
    case ENOTTY:
        return ComText::noSuchPort;
    case EBUSY:
    case EWOULDBLOCK:
        return ComText::portBusy;
    case EACCES:
    case EPERM:
        return ComText::noAccess;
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
    const int fd = descriptor(*this);
    UucpLock lock;
    if (m_saved) {
        // The board learns that its terminal has gone when DTR falls, whatever the
        // settings put back below say about hanging up on close.
        posixSerial().setModemLines(fd, false, TIOCM_DTR | TIOCM_RTS);
        // The device goes back as it was found: a terminal that was not raw must not
        // stay raw. Now, not after draining: the output was discarded or given up.
        ::tcsetattr(fd, TCSANOW, &m_saved->found);
        // The exclusive flag belongs to the terminal, not to this descriptor: it would
        // outlive us wherever another process keeps the terminal open, and lock out the
        // next open. Only the open that set it clears it; another holder's flag stays as
        // it was.
        if (m_saved->setExclusive)
            ::ioctl(fd, TIOCNXCL);
        // The lock file goes last, once the device is as it was found and closed.
        lock = std::move(m_saved->lock);
        m_saved.reset();
    }
    ::close(fd);
    m_handle = kNoHandle;
}

ComDevice ComDevice::open(const QString& portName, const ComSettings& settings) {
    const QByteArray path = QFile::encodeName(devicePath(portName));
    // A NUL would cut the name short and open some other file.
    if (path.contains('\0'))
        fail(ComText::noSuchPort, EINVAL);

    // Only a character device can be a serial port; look before opening, since opening
    // a FIFO or another kind of file can have effects of its own.
    struct stat node {};
    if (::stat(path.constData(), &node) != 0)
        fail(openErrorText(errno), errno);
    if (!S_ISCHR(node.st_mode) || isKnownNonTerminal(node.st_rdev))
        fail(ComText::noSuchPort, ENOTTY);
    // The slow looks come before the open: a board that starts talking as its line opens
    // must lose nothing to the discard of stale input below, which follows the open by
    // only the fast calls.
    if (isTerminalInUse(node))
        fail(ComText::portBusy, EBUSY);
    UucpLock lock = UucpLock::take(QFile::decodeName(path));

    // Non-blocking, so that a modem line never holds the open; no controlling terminal,
    // so that a hang-up never signals this process.
    ComDevice device;
    device.m_handle =
        posixSerial().open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (!device.isOpen())
        fail(openErrorText(errno), errno);
    const int fd = descriptor(device);
    // A character device that is no terminal (/dev/null, say) is no port either.
    if (!::isatty(fd))
        fail(ComText::noSuchPort, ENOTTY);
    // The looks above were for the device the name led to then; a name that leads to
    // another one now (an adapter plugged in again meanwhile) is refused, to be tried again.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        fail(ComText::setupComm, errno);
    if (opened.st_dev != node.st_dev || opened.st_rdev != node.st_rdev)
        fail(ComText::setupComm, EAGAIN);

    // A port held elsewhere is left exactly as it was found, so every sign of another
    // holder is looked at before anything is set. TIOCEXCL refuses later opens by other
    // users, but root passes it, so the flag is read as well, and set a few calls later;
    // it does not see terminals that were opened before, which the flock() that other
    // terminals take closes.
    int heldExclusively = 0;
    if (::ioctl(fd, TIOCGEXCL, &heldExclusively) == 0 && heldExclusively != 0)
        fail(ComText::portBusy, EBUSY);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        fail(openErrorText(errno), errno);

    auto saved = std::make_unique<SavedState>();
    if (::tcgetattr(fd, &saved->found) != 0)
        fail(ComText::setCommState, errno);
    device.m_saved = std::move(saved);
    if (::ioctl(fd, TIOCEXCL) != 0)
        fail(ComText::setupComm, errno);
    device.m_saved->setExclusive = true;

    // The system sizes its own queues; a request that can't be a size is refused.
    if (settings.InBufSize <= 0 || settings.OutBufSize <= 0)
        fail(ComText::setupComm, EINVAL);
    applyLineFormat(fd, settings);
    checkTimeouts(settings.Timeouts);

    // Linux raises DTR and RTS on open; the board resets on DTR, so both go low at once
    // and DTR rises only when the caller asks for it.
    if (posixSerial().setModemLines(fd, false, TIOCM_DTR | TIOCM_RTS) != 0 &&
        !hasNoModemLines(errno))
        fail(ComText::setCommState, errno);
    // What waited before this open belongs to no one.
    device.purge();
    device.m_saved->lock = std::move(lock);
    return device;
}

void ComDevice::setDtr(bool on) {
    if (posixSerial().setModemLines(descriptor(*this), on, TIOCM_DTR) != 0 &&
        !hasNoModemLines(errno))
        fail(ComText::escapeCommFunction, errno);
}

bool ComDevice::readAvailable(QByteArray& out, qsizetype maxBytes, QString& reason) {
    const qsizetype start = out.size();
    out.resize(start + maxBytes);
    ssize_t got;
    do {
        got = ::read(descriptor(*this), out.data() + start, static_cast<size_t>(maxBytes));
    } while (got < 0 && errno == EINTR);
    const int error = errno;
    out.resize(start + std::max<qsizetype>(got, 0));
    if (got > 0 || (got < 0 && error == EAGAIN))
        return true;
    // A terminal reads 0 bytes only once it has hung up.
    reason = got == 0 ? QStringLiteral("the line has hung up") : systemReason(error);
    return false;
}

int ComDevice::write(const QByteArray& bytes, std::chrono::milliseconds limit,
                     const WhileWriting& meanwhile) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(descriptor(*this), bytes.constData() + done,
                                    static_cast<size_t>(bytes.size() - done));
        if (put > 0) {
            done += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN)
            fail(ComText::writeFailed, errno);

        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        const WhileWriting::Watch watch = meanwhile.watch();
        const auto wait = std::min(left, watch.lookIn.value_or(left));
        // A program asked to end must not wait for a stalled line; a negative descriptor
        // (no end request) is passed over.
        const auto events = static_cast<short>(POLLOUT | (watch.onArrival ? POLLIN : 0));
        pollfd ready[] = {{descriptor(*this), events, 0}, {endRequestDescriptor(), POLLIN, 0}};
        const int polled =
            ::poll(ready, 2, static_cast<int>(std::min<long long>(wait.count(), INT_MAX)));
        if (polled < 0 && errno != EINTR)
            fail(ComText::writeFailed, errno);
        if (polled > 0 && (ready[1].revents & POLLIN))
            fail(ComText::writeFailed, ECANCELED);
        // Before the line's state is judged, so that what came before a hang-up is kept.
        meanwhile.serve(polled > 0 && (ready[0].revents & POLLIN));
        if (polled > 0 && (ready[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            fail(ComText::writeFailed, EIO);
    }
    return static_cast<int>(done);
}

void ComDevice::purge() {
    if (posixSerial().discard(descriptor(*this), TCIOFLUSH) != 0 && !isHungUp(errno))
        fail(ComText::purgeComm, errno);
}

void ComDevice::discardOutput() noexcept {
    posixSerial().discard(descriptor(*this), TCOFLUSH);
}
