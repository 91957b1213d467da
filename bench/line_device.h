#pragma once

// A device on a pseudo-terminal for the benchmarks: a scale's paced readings, a fast
// board's, or a flood as fast as the line takes it, written from a thread of its own.

#include "bench/bench_probe.h"
#include "tools/pseudo_terminal.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

// What the device writes, again and again.
inline const QByteArray kDeviceReading("Weight: 123.4 g\r\n");

// The device: writes from a thread of its own and notes when each reading's last byte
// went out, and the CPU time its thread used, which is no part of the terminal's.
class Device {
public:
    explicit Device(PseudoTerminal& line)
        : m_line(line) {}
    ~Device() { stop(); }

    // A scale at 9600 baud: a reading every 100 ms, its bytes a byte time apart.
    void startPaced(int readings) {
        start(readings, std::chrono::milliseconds(100), std::chrono::microseconds(1040));
    }

    // A board on native USB, where no baud rate holds it back: a whole reading at a
    // time, every period.
    void startFast(int readings, std::chrono::microseconds period) { start(readings, period, {}); }

    void startFlood() {
        m_thread = std::thread([this] {
            const double cpuStart = threadCpuMs();
            const QByteArray block = kDeviceReading.repeated(4096);
            qsizetype at = 0;
            while (!m_stop) {
                const qsizetype put = m_line.write(block.mid(at));
                m_written += put;
                at = (at + put) % block.size();
                pollfd ready{m_line.masterFd(), POLLOUT, 0};
                ::poll(&ready, 1, 10);
            }
            m_cpuMs = threadCpuMs() - cpuStart;
        });
    }

    bool done() const { return !m_running; }

    // Serves events until the last reading has been written, waking for nothing else: a
    // loop that looked now and then would add wake-ups of its own to what is measured.
    void serveUntilDone() {
        QEventLoop loop;
        m_waiting = &loop;
        if (!done())
            loop.exec();
        m_waiting = nullptr;
    }

    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_stop = false;
    }

    std::vector<double> lastByteTimes() {
        const std::lock_guard lock(m_mutex);
        return m_lastByteMs;
    }
    qint64 written() const { return m_written; }
    // The CPU time of the last run, once it has ended.
    double cpuMs() const { return m_cpuMs; }

private:
    // Writes a reading every period, byte by byte byteGap apart when byteGap is set; the
    // times are kept from the start, so that the time a write takes never slows the line.
    void start(int readings, std::chrono::microseconds period, std::chrono::microseconds byteGap) {
        m_running = true;
        {
            const std::lock_guard lock(m_mutex);
            m_lastByteMs.clear();
        }
        m_thread = std::thread([this, readings, period, byteGap] {
            const double cpuStart = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < readings && !m_stop; ++i) {
                const auto due = start + i * period;
                std::this_thread::sleep_until(due);
                if (byteGap.count() == 0) {
                    m_line.writeAll(kDeviceReading);
                } else {
                    for (qsizetype b = 0; b < kDeviceReading.size(); ++b) {
                        std::this_thread::sleep_until(due + b * byteGap);
                        m_line.writeAll(kDeviceReading.mid(b, 1));
                    }
                }
                m_written += kDeviceReading.size();
                const std::lock_guard lock(m_mutex);
                m_lastByteMs.push_back(nowMs());
            }
            m_cpuMs = threadCpuMs() - cpuStart;
            m_running = false;
            QMetaObject::invokeMethod(
                qApp,
                [this] {
                    if (m_waiting)
                        m_waiting->quit();
                },
                Qt::QueuedConnection);
        });
    }

    PseudoTerminal& m_line;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<double> m_cpuMs{0};
    std::atomic<qint64> m_written{0};
    std::mutex m_mutex;
    std::vector<double> m_lastByteMs;
    // Touched on the user-interface thread only.
    QEventLoop* m_waiting = nullptr;
};
