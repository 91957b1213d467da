#pragma once

// What a test can see of its own process: the descriptors it holds and the CPU it used.

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>

// On Windows, the handles the process holds: each value that names one. Handle values
// are multiples of 4, and a test process holds a few hundred at most.
inline int openDescriptorCount() {
    int count = 0;
    DWORD flags = 0;
    for (quintptr value = 4; value < 0x10000; value += 4)
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    return count;
}

// User and system CPU time of the whole process, in milliseconds.
inline double processCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // In units of 100 ns.
    const auto ms = [](const FILETIME& t) {
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000;
    };
    return ms(kernel) + ms(user);
}
#else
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
#endif

// Serves events for ms milliseconds, waking for nothing else: QTest::qWait() looks at
// the clock every 10 ms, which would count against a measure of an idle process.
inline void serveEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
