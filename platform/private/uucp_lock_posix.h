#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A UUCP lock file, the old way in which many serial programs (minicom, cu, those built on
// QSerialPort) mark a port they hold: LCK..NAME in a folder all of them share, holding the
// owner's PID. NAME is the device's path under /dev with each '/' made '_', as those
// programs name it (/dev/ttyUSB0 is LCK..ttyUSB0, /dev/pts/2 LCK..pts_2); a symlink to the
// device leads to the same lock. A device that /dev does not name itself (a pseudo-terminal
// of another devpts instance, a node elsewhere) is named by its numbers and those of the
// file system it is on, LCK..char-MAJOR.MINOR-on-MAJOR.MINOR: pseudo-terminals of two
// instances have the same device numbers, so two devices never share a lock.
// Move-only; the lock it took goes when it is destroyed, if it is still the one it made.
class UucpLock {
public:
    // The folder of the lock files: /var/lock, unless a test gives one of its own.
    static QString& folder();

    // Takes the lock of the device at path. Throws EComPort (port busy) while a running
    // program holds it, while something other than a lock file is under its name (a
    // FIFO, a link, a folder: someone unknown's, never opened or followed), and for a
    // few seconds after an empty one appeared (a program that makes its lock first writes
    // its PID a moment later). A lock whose program has ended is removed first, and so is
    // an empty one once it is older. Where the folder lets no lock be made (none there,
    // read-only, no rights, an ended program's lock that may not be removed), none is
    // taken and nothing is held.
    static UucpLock take(const QString& path);

    UucpLock() = default;
    UucpLock(UucpLock&& other) noexcept;
    UucpLock& operator=(UucpLock&& other) noexcept;
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;
    ~UucpLock();

private:
    UucpLock(QByteArray file, dev_t device, ino_t inode);
    void release() noexcept;

    // The lock file this process made, empty for none, and the file it made there.
    QByteArray m_file;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
