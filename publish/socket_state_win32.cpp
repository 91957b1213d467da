/*
 * Answers the same questions through Winsock, whose failures are told by WSAGetLastError and not
 * errno, and takes the words from a fixed few or from the system's message table.
 */
#include "publish/socket_state.h"

#include <winsock2.h>

#include <windows.h>

namespace {

// FormatMessageW allocates the text, so it is given the address of the pointer, and LocalFree must
// release it. On failure the length is 0 and the pointer stays null, which LocalFree accepts.
// Inserts are ignored because no arguments are passed for them.
QString systemWords(int error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString words =
        length ? QString::fromWCharArray(text, int(length)) : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return asClause(words);
}

} // namespace

int pendingSocketError(int socket) {
    int error = 0;
    int size = sizeof error;
    return ::getsockopt(SOCKET(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                        &size) == 0
               ? error
               : WSAGetLastError();
}

bool socketClosedByPeer(int socket) {
    // The socket is non-blocking: a peek returns at once.
    char byte;
    // Only 0 means closed: with nothing to read, recv gives SOCKET_ERROR instead.
    return ::recv(SOCKET(socket), &byte, 1, MSG_PEEK) == 0;
}

QString networkErrorWords(int error) {
    // Windows' own words for the common ones are long sentences; these say the same.
    switch (error) {
    case WSAECONNREFUSED:
        return QStringLiteral("connection refused");
    case WSAECONNRESET:
        return QStringLiteral("connection reset by peer");
    case WSAETIMEDOUT:
        return QStringLiteral("connection timed out");
    case WSAEHOSTUNREACH:
        return QStringLiteral("no route to host");
    case WSAENETUNREACH:
        return QStringLiteral("network is unreachable");
    default:
        return systemWords(error);
    }
}

// On Windows a failed look-up returns a Winsock error number, so the system's message table covers
// it too.
QString lookupErrorWords(int error) {
    return systemWords(error);
}
