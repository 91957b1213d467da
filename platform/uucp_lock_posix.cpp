#include "platform/private/uucp_lock_posix.h"

#include "platform/com_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Found { Nothing, Held, Stale };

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

bool isRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// What the lock file says of the port. A lock that can't be read is someone's all the
// same; one that names no running program is left from one that ended.
Found lookAt(const QByteArray& file) {
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Found::Nothing : Found::Held;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    const pid_t owner = ownerIn(QByteArray(text, got > 0 ? got : 0));
    return owner != 0 && isRunning(owner) ? Found::Held : Found::Stale;
}

enum class Placed { Yes, Taken, NotAllowed };

// The lock is written whole under a name of its own and then linked in place, so that no
// one ever reads it half written, and it is made only if no other is there meanwhile.
Placed place(const QByteArray& file) {
    QByteArray temporary = QFile::encodeName(UucpLock::folder()) + "/LTMP.XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Placed::NotAllowed;
    const QByteArray text = QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
    // Every program reads the locks, whoever made them.
    const bool written = ::fchmod(fd, 0644) == 0 &&
                         ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    const int linked = written ? ::link(temporary.constData(), file.constData()) : -1;
    const int error = errno;
    ::unlink(temporary.constData());
    if (linked == 0)
        return Placed::Yes;
    return written && error == EEXIST ? Placed::Taken : Placed::NotAllowed;
}

} // namespace

QString& UucpLock::folder() {
    static QString path = QStringLiteral("/var/lock");
    return path;
}

UucpLock UucpLock::take(const QString& path) {
    const QString name = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return {};
    const QByteArray file = QFile::encodeName(folder() + QStringLiteral("/LCK..") + name);
    // A second look when another program made its lock between the first and ours.
    for (int look = 0; look < 2; ++look) {
        switch (lookAt(file)) {
        case Found::Held:
            throw EComPort(ComText::portBusy,
                           QStringLiteral("a running program holds ") + QFile::decodeName(file));
        case Found::Stale:
            ::unlink(file.constData());
            break;
        case Found::Nothing:
            break;
        }
        switch (place(file)) {
        case Placed::Yes:
            return UucpLock(file);
        case Placed::NotAllowed:
            return {};
        case Placed::Taken:
            break;
        }
    }
    return {};
}

UucpLock::UucpLock(QByteArray file)
    : m_file(std::move(file)) {}

UucpLock::UucpLock(UucpLock&& other) noexcept
    : m_file(std::exchange(other.m_file, {})) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
    if (this != &other) {
        release();
        m_file = std::exchange(other.m_file, {});
    }
    return *this;
}

UucpLock::~UucpLock() {
    release();
}

void UucpLock::release() noexcept {
    if (m_file.isEmpty())
        return;
    // Only while it is still ours: a lock someone put in its place stays theirs.
    QFile lock(QFile::decodeName(m_file));
    if (lock.open(QIODevice::ReadOnly) && ownerIn(lock.read(128)) == ::getpid())
        ::unlink(m_file.constData());
    m_file.clear();
}
