#pragma once

#include <QString>

// What the client library does not tell of its socket, asked of the system: each system's
// calls in a file named for it.

// The error a connect in progress ended with, which a non-blocking connect leaves on its
// socket; 0 while there is none.
int pendingSocketError(int socket);
// Whether the far end has closed a socket that has something to read.
bool socketClosedByPeer(int socket);
// A system error number of the network, in words, lower case ("connection refused").
QString networkErrorWords(int error);
// A failed look-up of a host name, in words, from the number the look-up returned.
QString lookupErrorWords(int error);
// A system's or a library's sentence about a failure as a clause of ours: no full stop, the
// first letter in lower case ("Connection refused." becomes "connection refused").
QString asClause(QString words);
