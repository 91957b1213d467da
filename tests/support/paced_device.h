#pragma once

// A device that talks at a pace of its own, from a thread of its own, so that the event
// loop under test sees its bytes arrive as a real line delivers them.

#include "tools/pseudo_terminal.h"

#include <QDateTime>
#include <QList>
#include <QTest>

#include <chrono>
#include <thread>

// Writes bytes to the device side a group at a time, gap apart.
inline void writePaced(PseudoTerminal& device, const QByteArray& bytes, int groupSize,
                       std::chrono::milliseconds gap) {
    for (qsizetype i = 0; i < bytes.size(); i += groupSize) {
        QVERIFY(device.writeAll(bytes.mid(i, groupSize)));
        std::this_thread::sleep_for(gap);
    }
}

// A board that prints count readings, apart by the given time, each a byte a millisecond
// as at 9600 baud, and notes the wall-clock time (milliseconds since the epoch) at which
// each began.
class PacedReadings {
public:
    PacedReadings(PseudoTerminal& device, const QByteArray& reading, int count,
                  std::chrono::milliseconds apart)
        : m_thread([this, &device, reading, count, apart] {
            for (int i = 0; i < count; ++i) {
                std::this_thread::sleep_for(apart);
                m_sentAt.append(QDateTime::currentMSecsSinceEpoch());
                writePaced(device, reading, 1, std::chrono::milliseconds(1));
            }
        }) {}
    PacedReadings(const PacedReadings&) = delete;
    PacedReadings& operator=(const PacedReadings&) = delete;
    ~PacedReadings() { finish(); }

    // When each reading began, once all have gone.
    const QList<qint64>& sentAt() {
        finish();
        return m_sentAt;
    }

private:
    void finish() {
        if (m_thread.joinable())
            m_thread.join();
    }

    QList<qint64> m_sentAt;
    std::thread m_thread;
};
