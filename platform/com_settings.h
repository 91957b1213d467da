#pragma once

#include <cstdint>

// The line settings a port is opened with. The values are those of a plain 9600-baud
// 8N1 line; the window's design sets them explicitly all the same.
enum class TByteSize { bs5, bs6, bs7, bs8 };
enum class TParity { paNone, paOdd, paEven, paMark, paSpace };
enum class TStopBits { sb1, sb1_5, sb2 };

// How notifications reach their handler. Only one method exists here: every notification
// is handled on the user-interface thread, one at a time, before the next is prepared.
enum class TSyncMethod { smThreadSync };

// Time-outs in milliseconds, each taken as an unsigned 32-bit number, so -1 stands for the
// largest (4294967295). A write of n bytes is given up after
// WriteTotalMultiplier * n + WriteTotalConstant milliseconds.
struct ComTimeouts {
    std::int64_t ReadInterval = -1;
    std::int64_t ReadTotalMultiplier = 0;
    std::int64_t ReadTotalConstant = 0;
    std::int64_t WriteTotalMultiplier = 100;
    std::int64_t WriteTotalConstant = 1000;
};

// A time-out as the system takes it: the low 32 bits, unsigned.
inline std::uint32_t timeoutMs(std::int64_t value) {
    return static_cast<std::uint32_t>(value);
}

// Reads are served from what has already arrived and never wait, which is the one
// behaviour of the read time-outs the serial component offers.
inline bool readsNeverWait(const ComTimeouts& timeouts) {
    return timeoutMs(timeouts.ReadInterval) == UINT32_MAX &&
           timeoutMs(timeouts.ReadTotalMultiplier) == 0 &&
           timeoutMs(timeouts.ReadTotalConstant) == 0;
}

struct ComSettings {
    int BaudRate = 9600;
    TByteSize ByteSize = TByteSize::bs8;
    TParity Parity = TParity::paNone;
    TStopBits StopBits = TStopBits::sb1;
    int InBufSize = 2048;
    int OutBufSize = 2048;
    TSyncMethod SyncMethod = TSyncMethod::smThreadSync;
    ComTimeouts Timeouts;
};
