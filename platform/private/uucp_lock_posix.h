#pragma once

#include <QByteArray>
#include <QString>

// A UUCP lock file, the old way in which many serial programs (minicom, cu, those built on
// QSerialPort) mark a port they hold: LCK..NAME in a folder all of them share, NAME the
// device's own name (a symlink to it leads to the same lock), holding the owner's PID.
// Move-only; the lock it took goes when it is destroyed.
class UucpLock {
public:
    // The folder of the lock files: /var/lock, unless a test gives one of its own.
    static QString& folder();

    // Takes the lock of the device at path. Throws EComPort (port busy) while a running
    // program holds it; one whose program has ended is removed first. Where the folder
    // lets no lock be made (none there, read-only, no rights), none is taken and nothing
    // is held.
    static UucpLock take(const QString& path);

    UucpLock() = default;
    UucpLock(UucpLock&& other) noexcept;
    UucpLock& operator=(UucpLock&& other) noexcept;
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;
    ~UucpLock();

private:
    explicit UucpLock(QByteArray file);
    void release() noexcept;

    // The lock file this process made, empty for none.
    QByteArray m_file;
};
