#pragma once
// The automatic single-level thresholds: the SIS threshold of a pixel plane, and the maximum
// between-class variance and IsoData levels of a table of counts.
#include <cstdint>

namespace OZOengine {

// The level t in [lowest occupied, maxLevel) that splits counts[0..maxLevel] into the two classes of
// largest between-class variance w0 w1 (mu0 - mu1)^2; the lowest of equal variances, 0 when no split
// has a positive variance.
int BcvLevel(const uint32_t* counts, int maxLevel);

// IsoData over counts[0..n-1] whose two end bins are ignored: the first occupied level above the
// midpoint of the mean below it and the mean above it; (lowest + highest occupied) / 2 when none is.
// below and above receive the two means at the chosen level (0 when none was chosen).
double IsoDataLevel(uint32_t* counts, int n, double* below, double* above);

// IsoDataLevel over a copy of the counts whose dominant peak is first clipped to 1.5 times the
// next largest count, when it is more than twice that count.
double IsoDataWithClippedMode(const uint32_t* counts, int n, double* below, double* above);

}  // namespace OZOengine
