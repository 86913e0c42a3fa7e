#pragma once
#include <cstdint>

namespace OZOengine {

// Measures of one object of a labelled binary image; record k - 1 belongs to label k.
struct ObjectRecord {
    double area = 0;
    double boundary = 0;
    double sumX = 0;
    double sumY = 0;
    double sumXSquared = 0;
    double sumYSquared = 0;
    double sumXY = 0;
    int32_t minX = 2147483647;
    int32_t maxX = -2147483647 - 1;
    int32_t minY = 2147483647;
    int32_t maxY = -2147483647 - 1;
    double semiMajorAxis = 0;
    double semiMinorAxis = 0;
    // Ellipse of the object; indices 1 and 2 are used. Kept as plain arrays (no row-pointer tables
    // into the record itself) so that records copy and move safely inside a vector.
    float eigenvectors[3][3] = {};
    float moments[3][3] = {};
    float eigenvalues[3] = {};
    int32_t rotations = 0;
    bool shapeDone = false;
};

}  // namespace OZOengine
