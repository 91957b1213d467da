#pragma once

// What a test can see of its own process: the descriptors it holds and the CPU it used.

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

inline int openDescriptorCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                .size());
}

// User and system CPU time of the whole process, in milliseconds.
inline double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Serves events for ms milliseconds, waking for nothing else: QTest::qWait() looks at
// the clock every 10 ms, which would count against a measure of an idle process.
inline void serveEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
