#pragma once

#include <QString>
#include <QtGlobal>

// The file calls a recording makes, in one table, so that a test can make any of them fail
// as a full disk, a refused folder or a drive that went away would, on every system. A file
// is the system's handle as a number (a descriptor, a HANDLE), kInvalidFile when there is
// none. A call that fails says so by its result and gives the system's reason in reason;
// none of them retries, and none waits for anything but the disk.
struct RecordingFileCalls {
    static constexpr qintptr kInvalidFile = -1;

    // Makes the one folder at path, whose parent is there (mkdir(2), CreateDirectoryW),
    // for its owner alone where the system has owners.
    bool (*makeFolder)(const QString& path, QString& reason) = systemMakeFolder;
    // Creates the file at path for writing at its end, only when no file is there (O_EXCL,
    // CREATE_NEW). Others may read it while it is open, on Windows too, but not remove it.
    qintptr (*create)(const QString& path, QString& reason) = systemCreate;
    // Writes up to size bytes at the end of the file; returns how many, or -1.
    qint64 (*write)(qintptr file, const char* data, qint64 size, QString& reason) = systemWrite;
    // Puts what was written on the disk, and returns once it is there (fdatasync(2),
    // FlushFileBuffers).
    bool (*sync)(qintptr file, QString& reason) = systemSync;
    // Cuts the file to its first size bytes.
    bool (*truncate)(qintptr file, qint64 size, QString& reason) = systemTruncate;
    void (*close)(qintptr file) = systemClose;
    // The bytes an ordinary program may still write on the disk of the folder; -1 when
    // it can't be told, as when the folder is gone.
    qint64 (*freeBytes)(const QString& folder, QString& reason) = systemFreeBytes;
    // Whether path still names the open file: false once the file or its folder was
    // removed, moved or replaced, which the writes alone don't show on Linux. Windows
    // refuses to remove an open file that was not opened to be removed.
    bool (*stillAt)(qintptr file, const QString& path, QString& reason) = systemStillAt;

    static bool systemMakeFolder(const QString& path, QString& reason);
    static qintptr systemCreate(const QString& path, QString& reason);
    static qint64 systemWrite(qintptr file, const char* data, qint64 size, QString& reason);
    static bool systemSync(qintptr file, QString& reason);
    static bool systemTruncate(qintptr file, qint64 size, QString& reason);
    static void systemClose(qintptr file);
    static qint64 systemFreeBytes(const QString& folder, QString& reason);
    static bool systemStillAt(qintptr file, const QString& path, QString& reason);
};

// The table in use; tests replace entries before a recording starts and put the system's
// back once it has ended.
RecordingFileCalls& recordingFileCalls();
