#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

// Appends bytes to out. QByteArray's own append of a view goes through its general insert,
// which costs several times as much for the short pieces that millions of log lines are
// made of.
inline void appendBytes(QByteArray& out, QByteArrayView bytes) {
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
}
