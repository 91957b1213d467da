#pragma once

// Measures the benchmarks share: resident memory, thread CPU time, how late the
// user-interface thread serves a timer, and a table row.

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <time.h>

// Resident memory of this process, in bytes.
inline double residentBytes() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 : 0;
}

// The most resident memory this process has had since resetPeakResident(), in bytes.
inline double peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() * 1024;
    return 0;
}

// Starts peakResidentBytes() afresh from the memory resident now.
inline void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// CPU time used by the calling thread, in milliseconds.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time over wall time, added up over several spans.
struct CoreShare {
    double cpuMs = 0;
    double wallMs = 0;
    double percent() const { return cpuMs / wallMs * 100; }
};

inline QString number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// How late a 10 ms timer of the user-interface thread fires: the user's measure of a
// window that has frozen.
class Lateness {
public:
    Lateness() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const double now = nowMs();
            m_late.push_back(std::max(0.0, now - m_last - 10));
            m_last = now;
        });
    }
    void start() {
        m_late.clear();
        m_last = nowMs();
        m_timer.start();
    }
    void stop() {
        m_timer.stop();
        std::sort(m_late.begin(), m_late.end());
    }
    double percentile(double p) const {
        return m_late.empty()
                   ? 0
                   : m_late[std::min(m_late.size() - 1, size_t(p * double(m_late.size())))];
    }

private:
    QTimer m_timer;
    std::vector<double> m_late;
    double m_last = 0;
};

// One line of the table: what was measured, ours, the baseline, and the goal.
inline void row(const char* measure, const QString& ours, const QString& baseline,
                const char* goal) {
    std::printf("| %-44s | %18s | %18s | %-28s |\n", measure, qPrintable(ours),
                qPrintable(baseline), goal);
    std::fflush(stdout);
}
