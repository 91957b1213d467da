#include "publish/socket_state.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>

namespace {

QString lowerFirst(const char* text) {
    QString words = QString::fromLocal8Bit(text);
    if (!words.isEmpty())
        words[0] = words[0].toLower();
    return words;
}

} // namespace

int pendingSocketError(int socket) {
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

bool socketClosedByPeer(int socket) {
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

QString networkErrorWords(int error) {
    return lowerFirst(std::strerror(error));
}

QString lookupErrorWords(int error) {
    return lowerFirst(::gai_strerror(error));
}
