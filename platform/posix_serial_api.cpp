/*
 * Forwards the table's default entries to the system calls, leaving errno as they set it.
 */
#include "platform/private/posix_serial_api.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

int PosixSerialApi::systemOpen(const char* path, int flags) {
    return ::open(path, flags);
}

int PosixSerialApi::systemSetModemLines(int fd, bool raise, int lines) {
    // Both requests change only the lines set in the mask; the others keep their level.
    return ::ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &lines);
}

int PosixSerialApi::systemDiscard(int fd, int queues) {
    return ::tcflush(fd, queues);
}

PosixSerialApi& posixSerial() {
    static PosixSerialApi api;
    return api;
}
