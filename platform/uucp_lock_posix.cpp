#include "platform/private/uucp_lock_posix.h"

#include "platform/com_error.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Larger than any lock's text: QLockFile's, the longest, adds a program and a host name.
constexpr qsizetype kLargestLock = 1024;
// A program that makes its lock file exclusively (O_EXCL) writes its PID into it a moment
// later; until then the lock names no one, and is someone's all the same.
constexpr std::chrono::seconds kWritingTime{5};
// How many times the lock is looked at while other programs take it between our looks.
constexpr int kLooks = 3;

// A lock file as it was looked at: which file it was, so that a later look tells whether
// it is still the same one, when it was written and whom it names.
struct LockFile {
    enum class Kind { Missing, Foreign, Lock };
    Kind kind = Kind::Missing;
    dev_t device = 0;
    ino_t inode = 0;
    timespec written{};
    pid_t owner = 0; // 0 for none

    bool isSame(const LockFile& other) const {
        return kind == Kind::Lock && other.kind == Kind::Lock && device == other.device &&
               inode == other.inode && owner == other.owner;
    }
};

// The owner's PID in a lock's text: ten characters and a newline in the usual form, the
// first of several lines in others; the oldest form holds the number in binary. 0 for
// none.
pid_t ownerIn(const QByteArray& content) {
    bool isNumber = false;
    const long pid = content.left(content.indexOf('\n')).trimmed().toLong(&isNumber);
    if (isNumber)
        return pid > 0 ? static_cast<pid_t>(pid) : 0;
    int binary = 0;
    if (content.size() == qsizetype(sizeof binary))
        std::memcpy(&binary, content.constData(), sizeof binary);
    return binary > 0 ? binary : 0;
}

bool isLockSized(const struct stat& node) {
    return S_ISREG(node.st_mode) && node.st_size <= kLargestLock;
}

// The lock file at path as it is now. The folder is everyone's, so anything may lie under a
// lock's name: a FIFO, whose open waits for a writer; a link to a device, whose reads take
// that device's input; a folder. Only a regular file of a lock's size is opened, without
// following a link or waiting, and read; anything else is Foreign, as is a lock that may
// not be read.
LockFile lockAt(const char* path) {
    LockFile lock;
    struct stat node {};
    if (::lstat(path, &node) != 0) {
        lock.kind = errno == ENOENT ? LockFile::Kind::Missing : LockFile::Kind::Foreign;
        return lock;
    }
    lock.kind = LockFile::Kind::Foreign;
    if (!isLockSized(node))
        return lock;
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            lock.kind = LockFile::Kind::Missing;
        return lock;
    }
    // Another file may have taken the name since the look above.
    if (::fstat(fd, &node) == 0 && isLockSized(node)) {
        char text[kLargestLock];
        const ssize_t got = ::read(fd, text, sizeof text);
        lock = {LockFile::Kind::Lock, node.st_dev, node.st_ino, node.st_mtim,
                ownerIn(QByteArray(text, std::max<ssize_t>(got, 0)))};
    }
    ::close(fd);
    return lock;
}

// A program of another user may not be signalled (EPERM), and runs all the same.
bool isRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Whether a lock that names no one yet may be one whose PID is still to be written: it is
// a few seconds old at most. One dated further ahead of the clock was not made now either.
bool isBeingWritten(const timespec& written) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto age = std::chrono::seconds(now.tv_sec - written.tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - written.tv_nsec);
    return std::chrono::abs(age) < kWritingTime;
}

enum class Found { Nothing, Held, Stale };

// What the lock file says of the port: held while its program runs, left over once it has
// ended.
Found judge(const LockFile& lock) {
    if (lock.kind != LockFile::Kind::Lock)
        return lock.kind == LockFile::Kind::Missing ? Found::Nothing : Found::Held;
    if (lock.owner != 0)
        return isRunning(lock.owner) ? Found::Held : Found::Stale;
    return isBeingWritten(lock.written) ? Found::Held : Found::Stale;
}

// A name in the lock folder that this process has made its own.
int makeTemporary(QByteArray& name) {
    name = QFile::encodeName(UucpLock::folder()) + "/LTMP.XXXXXX";
    return ::mkstemp(name.data());
}

// Removes the lock file if it is still the one seen, and leaves any other that took its
// place. A look at the name and a removal by the name could meet two different files, so
// the file is first moved to a name of this process's own and looked at there, and put
// back if it is not the one seen. False where the folder lets it be neither moved nor
// removed (another user's in a folder with the sticky bit, as /var/lock has).
bool removeIfStill(const QByteArray& file, const LockFile& seen) {
    if (!lockAt(file.constData()).isSame(seen))
        return true;
    QByteArray aside;
    const int fd = makeTemporary(aside);
    if (fd < 0)
        return false;
    ::close(fd);
    const bool moved = ::rename(file.constData(), aside.constData()) == 0;
    const int error = errno;
    // Putting it back fails only where yet another lock has come in its place.
    if (moved && !lockAt(aside.constData()).isSame(seen))
        ::link(aside.constData(), file.constData());
    ::unlink(aside.constData());
    return moved || error == ENOENT;
}

enum class Placed { Yes, Taken, NotAllowed };

// The lock is written whole under a name of its own and then linked in place, so that no
// one ever reads it half written, and it is made only if nothing is under its name
// meanwhile: link() neither replaces nor follows what is there. made is the file made.
Placed place(const QByteArray& file, struct stat& made) {
    QByteArray temporary;
    const int fd = makeTemporary(temporary);
    if (fd < 0)
        return Placed::NotAllowed;
    const QByteArray text = QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
    // Every program reads the locks, whoever made them.
    const bool written = ::fchmod(fd, 0644) == 0 &&
                         ::write(fd, text.constData(), size_t(text.size())) == text.size() &&
                         ::fstat(fd, &made) == 0;
    ::close(fd);
    const int linked = written ? ::link(temporary.constData(), file.constData()) : -1;
    const int error = errno;
    ::unlink(temporary.constData());
    if (linked == 0)
        return Placed::Yes;
    return written && error == EEXIST ? Placed::Taken : Placed::NotAllowed;
}

// The name other programs give the device's lock (see the header), empty where path leads
// to nothing. /dev's name is taken only where its node is the one that path leads to: the
// links of /proc/PID/root lead into other mount namespaces, but read as a path of this
// one, so a container's /dev/pts/0 would be taken for this /dev/pts/0.
QString lockNameOf(const QString& path) {
    struct stat named {};
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return {};
    const QString device = QFileInfo(path).canonicalFilePath();
    const QString dev = QStringLiteral("/dev/");
    struct stat there {};
    if (device.startsWith(dev) && ::stat(QFile::encodeName(device).constData(), &there) == 0 &&
        there.st_dev == named.st_dev && there.st_ino == named.st_ino)
        return device.mid(dev.size()).replace(u'/', u'_');
    return QStringLiteral("char-%1.%2-on-%3.%4")
        .arg(major(named.st_rdev))
        .arg(minor(named.st_rdev))
        .arg(major(named.st_dev))
        .arg(minor(named.st_dev));
}

EComPort heldElsewhere(const QByteArray& file) {
    return EComPort(ComText::portBusy,
                    QStringLiteral("another program holds ") + QFile::decodeName(file));
}

} // namespace

QString& UucpLock::folder() {
    static QString path = QStringLiteral("/var/lock");
    return path;
}

UucpLock UucpLock::take(const QString& path) {
    const QString name = lockNameOf(path);
    if (name.isEmpty())
        return {};
    const QByteArray file = QFile::encodeName(folder() + QStringLiteral("/LCK..") + name);
    // Another look when another program made its lock between a look and ours.
    for (int look = 0; look < kLooks; ++look) {
        const LockFile found = lockAt(file.constData());
        switch (judge(found)) {
        case Found::Held:
            throw heldElsewhere(file);
        case Found::Stale:
            if (!removeIfStill(file, found))
                return {};
            break;
        case Found::Nothing:
            break;
        }
        struct stat made {};
        switch (place(file, made)) {
        case Placed::Yes:
            return UucpLock(file, made.st_dev, made.st_ino);
        case Placed::NotAllowed:
            return {};
        case Placed::Taken:
            break;
        }
    }
    // Some program keeps taking the port.
    throw heldElsewhere(file);
}

UucpLock::UucpLock(QByteArray file, dev_t device, ino_t inode)
    : m_file(std::move(file))
    , m_device(device)
    , m_inode(inode) {}

UucpLock::UucpLock(UucpLock&& other) noexcept
    : m_file(std::exchange(other.m_file, {}))
    , m_device(other.m_device)
    , m_inode(other.m_inode) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
    if (this != &other) {
        release();
        m_file = std::exchange(other.m_file, {});
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

UucpLock::~UucpLock() {
    release();
}

void UucpLock::release() noexcept {
    if (m_file.isEmpty())
        return;
    // Only while it is the file this process made and still names it: a lock someone put
    // in its place stays theirs, even one whose PID is this one's number in another PID
    // namespace.
    LockFile mine;
    mine.kind = LockFile::Kind::Lock;
    mine.device = m_device;
    mine.inode = m_inode;
    mine.owner = ::getpid();
    removeIfStill(m_file, mine);
    m_file.clear();
}
