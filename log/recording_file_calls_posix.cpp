#include "log/recording_file_calls.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int descriptor(qintptr file) {
    return static_cast<int>(file);
}

} // namespace

bool RecordingFileCalls::systemMakeFolder(const QString& path, QString& reason) {
    // Recordings are the user's own: XDG makes a missing data folder for its owner alone.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST)
        return true;
    reason = reasonOf(errno);
    return false;
}

qintptr RecordingFileCalls::systemCreate(const QString& path, QString& reason) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        reason = reasonOf(errno);
    return fd < 0 ? kInvalidFile : fd;
}

qint64 RecordingFileCalls::systemWrite(qintptr file, const char* data, qint64 size,
                                       QString& reason) {
    ssize_t written;
    do
        written = ::write(descriptor(file), data, static_cast<size_t>(size));
    while (written < 0 && errno == EINTR);
    if (written < 0)
        reason = reasonOf(errno);
    return written;
}

bool RecordingFileCalls::systemSync(qintptr file, QString& reason) {
    int result;
    do
        result = ::fdatasync(descriptor(file));
    while (result < 0 && errno == EINTR);
    if (result < 0)
        reason = reasonOf(errno);
    return result == 0;
}

bool RecordingFileCalls::systemTruncate(qintptr file, qint64 size, QString& reason) {
    if (::ftruncate(descriptor(file), static_cast<off_t>(size)) == 0)
        return true;
    reason = reasonOf(errno);
    return false;
}

void RecordingFileCalls::systemClose(qintptr file) {
    ::close(descriptor(file));
}

qint64 RecordingFileCalls::systemFreeBytes(const QString& folder, QString& reason) {
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) {
        reason = reasonOf(errno);
        return -1;
    }
    // What is left to programs that are not root: the system keeps the rest for itself.
    return static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
}

bool RecordingFileCalls::systemStillAt(qintptr file, const QString& path, QString& reason) {
    struct stat open {};
    struct stat named {};
    if (::fstat(descriptor(file), &open) != 0) {
        reason = reasonOf(errno);
        return false;
    }
    if (::stat(QFile::encodeName(path).constData(), &named) != 0) {
        reason = reasonOf(errno);
        return false;
    }
    // A file that is open goes on taking writes once it is removed, and then only the
    // name tells: what the path names now is another file, or none.
    if (open.st_nlink == 0 || open.st_dev != named.st_dev || open.st_ino != named.st_ino) {
        reason = reasonOf(ENOENT);
        return false;
    }
    return true;
}
