/*
 * Asks the socket and the C library for network errors and their words, by POSIX calls.
 */
#include "publish/socket_state.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>

int pendingSocketError(int socket) {
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so a second call no longer gives the same error.
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

bool socketClosedByPeer(int socket) {
    char byte;
    // Only 0 means closed; with nothing to read, recv gives -1. The peek leaves the byte for the
    // real reader.
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

QString networkErrorWords(int error) {
    return asClause(QString::fromLocal8Bit(std::strerror(error)));
}

QString lookupErrorWords(int error) {
    return asClause(QString::fromLocal8Bit(::gai_strerror(error)));
}
