#pragma once

#include <QtGlobal>

// The sums over a span of readings that its mean, spread and least-squares drift follow
// from, each kept about the span's own means: two spans merge without subtracting large
// sums from each other (the pairwise update of Chan, Golub and LeVeque), so that ten
// million readings near 10,000 with a noise of 0.01 lose no digit of that noise.
//
// Times and weights are given from a reference near them (the first reading of the
// series), which keeps the means small too.
struct SpanMoments {
    double count = 0;
    double meanTime = 0;
    double meanWeight = 0;
    // Sums of (t - mean t)^2, (w - mean w)^2 and (t - mean t)(w - mean w).
    double timeSquares = 0;
    double weightSquares = 0;
    double products = 0;

    // The moments of both spans together.
    SpanMoments merged(const SpanMoments& other) const;
};

// The moments of readings first to end - 1, whose times and weights timeAt(i) and
// weightAt(i) give: the means in one pass, the sums about them in a second.
template <class TimeAt, class WeightAt>
SpanMoments momentsOf(qsizetype first, qsizetype end, TimeAt timeAt, WeightAt weightAt) {
    SpanMoments moments;
    if (first >= end)
        return moments;
    moments.count = double(end - first);
    double timeSum = 0;
    double weightSum = 0;
    for (qsizetype i = first; i < end; ++i) {
        timeSum += timeAt(i);
        weightSum += weightAt(i);
    }
    moments.meanTime = timeSum / moments.count;
    moments.meanWeight = weightSum / moments.count;
    for (qsizetype i = first; i < end; ++i) {
        const double time = timeAt(i) - moments.meanTime;
        const double weight = weightAt(i) - moments.meanWeight;
        moments.timeSquares += time * time;
        moments.weightSquares += weight * weight;
        moments.products += time * weight;
    }
    return moments;
}
