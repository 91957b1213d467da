#pragma once

// A device that talks at a pace of its own, so that the event loop under test sees its
// bytes arrive as a real line delivers them.

#include "tools/pseudo_terminal.h"

#include <QTest>

#include <chrono>
#include <thread>

// Writes bytes to the device side a group at a time, gap apart; from a thread of its own.
inline void writePaced(PseudoTerminal& device, const QByteArray& bytes, int groupSize,
                       std::chrono::milliseconds gap) {
    for (qsizetype i = 0; i < bytes.size(); i += groupSize) {
        QVERIFY(device.writeAll(bytes.mid(i, groupSize)));
        std::this_thread::sleep_for(gap);
    }
}
