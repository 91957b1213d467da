/*
 * Combines two spans' moments from their counts, means and sums alone, so no reading is visited
 * again.
 */
#include "plot/span_moments.h"

SpanMoments SpanMoments::merged(const SpanMoments& other) const {
    // Returning here also covers two empty spans, which would divide 0 by 0 below.
    if (other.count == 0)
        return *this;
    if (count == 0)
        return other;
    SpanMoments both;
    both.count = count + other.count;
    const double timeStep = other.meanTime - meanTime;
    const double weightStep = other.meanWeight - meanWeight;
    const double share = other.count / both.count;
    both.meanTime = meanTime + timeStep * share;
    both.meanWeight = meanWeight + weightStep * share;
    // What the two means lie apart adds to the spread about the common mean.
    const double apart = count * share;
    // Weight 10 merged with three of 14: share 0.75, mean 13, added squares 16 * 0.75 = 12.
    both.timeSquares = timeSquares + other.timeSquares + timeStep * timeStep * apart;
    both.weightSquares = weightSquares + other.weightSquares + weightStep * weightStep * apart;
    both.products = products + other.products + timeStep * weightStep * apart;
    return both;
}
