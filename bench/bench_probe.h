#pragma once

// Measures the benchmarks share: resident memory, thread CPU time, and a table row.

#include <QFile>

#include <chrono>
#include <cstdio>

#include <time.h>

// Resident memory of this process, in bytes.
inline double residentBytes() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 : 0;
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

inline QString number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// One line of the table: what was measured, ours, the baseline, and the goal.
inline void row(const char* measure, const QString& ours, const QString& baseline,
                const char* goal) {
    std::printf("| %-44s | %18s | %18s | %-28s |\n", measure, qPrintable(ours),
                qPrintable(baseline), goal);
    std::fflush(stdout);
}
