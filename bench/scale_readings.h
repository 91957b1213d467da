#pragma once

// The readings the benchmarks of the plot take: a scale's, with a noise in their last
// decimal, and a load put on and taken off now and then, between two readings.

#include <QString>

// A load step every this many readings, which falls within a group of them.
inline constexpr qsizetype kStepEvery = 10'007;

// Reading i, without a line end: 123.4 g, or 623.4 g while the load is on, and up to
// 0.4 g of noise.
inline QString scaleReading(qsizetype i) {
    const qint64 tenths = 1234 + (i / kStepEvery % 2) * 5000 + (i * 7919) % 5;
    return QStringLiteral("Weight: %1.%2 g").arg(tenths / 10).arg(tenths % 10);
}
