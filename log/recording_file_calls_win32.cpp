#include "log/recording_file_calls.h"

#include <QDir>

#include <algorithm>
#include <string>

#include <windows.h>

namespace {

QString lastReason() {
    return qt_error_string(static_cast<int>(GetLastError()));
}

HANDLE handleOf(qintptr file) {
    return reinterpret_cast<HANDLE>(file);
}

std::wstring nativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace

bool RecordingFileCalls::systemMakeFolder(const QString& path, QString& reason) {
    if (CreateDirectoryW(nativePath(path).c_str(), nullptr) ||
        GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    reason = lastReason();
    return false;
}

qintptr RecordingFileCalls::systemCreate(const QString& path, QString& reason) {
    // Shared for reading, so that the recording can be followed and opened while it runs;
    // not for removing, so that its name stays its own until it is closed.
    const HANDLE file = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = lastReason();
        return kInvalidFile;
    }
    return reinterpret_cast<qintptr>(file);
}

qint64 RecordingFileCalls::systemWrite(qintptr file, const char* data, qint64 size,
                                       QString& reason) {
    // The file's position is its end: it is only ever written there, and cut back to a
    // size it then moves to.
    DWORD written = 0;
    const auto part = static_cast<DWORD>(std::min<qint64>(size, MAXDWORD));
    if (!WriteFile(handleOf(file), data, part, &written, nullptr)) {
        reason = lastReason();
        return -1;
    }
    return written;
}

bool RecordingFileCalls::systemSync(qintptr file, QString& reason) {
    if (FlushFileBuffers(handleOf(file)))
        return true;
    reason = lastReason();
    return false;
}

bool RecordingFileCalls::systemTruncate(qintptr file, qint64 size, QString& reason) {
    LARGE_INTEGER at;
    at.QuadPart = size;
    if (SetFilePointerEx(handleOf(file), at, nullptr, FILE_BEGIN) && SetEndOfFile(handleOf(file)))
        return true;
    reason = lastReason();
    return false;
}

void RecordingFileCalls::systemClose(qintptr file) {
    CloseHandle(handleOf(file));
}

qint64 RecordingFileCalls::systemFreeBytes(const QString& folder, QString& reason) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(nativePath(folder).c_str(), &available, nullptr, nullptr)) {
        reason = lastReason();
        return -1;
    }
    // What this user may still write, within any quota.
    return static_cast<qint64>(available.QuadPart);
}

bool RecordingFileCalls::systemStillAt(qintptr, const QString&, QString&) {
    // The file was opened without FILE_SHARE_DELETE: neither it nor its folder can be
    // removed or moved while it is open.
    return true;
}
