#include "engine/morphology/object_measures.h"

#include <cmath>

#include "engine/morphology/object_shape.h"

namespace OZOengine {

namespace {

constexpr double kLargestDouble = 1.7976931348623157e308;

// A pixel inside the frame is on its object's boundary when one of its eight neighbours, in ring
// order from the upper left, is background; a neighbour of another object does not count.
inline bool TouchesBackground(const uint32_t* at, int64_t stride) {
    const int64_t ring[8] = {-stride - 1, -stride, -stride + 1, 1, stride + 1, stride, stride - 1, -1};
    for (int64_t offset : ring)
        if (at[offset] == 0) return true;
    return false;
}

inline void AddPixel(ObjectRecord& r, int x, int y) {
    const double dx = x;
    const double dy = y;
    r.area += 1.0;
    if (x < r.minX) r.minX = x;
    if (x > r.maxX) r.maxX = x;
    if (y < r.minY) r.minY = y;
    if (y > r.maxY) r.maxY = y;
    r.sumX += dx;
    r.sumY += dy;
    r.sumXSquared += dx * dx;
    r.sumYSquared += dy * dy;
    r.sumXY += dx * dy;
}

}  // namespace

void MeasureObjectRecords(const uint32_t* labels, int rows, int columns, ObjectRecord* records, uint32_t count) {
    const int64_t stride = columns;
    for (int y = 0; y < rows; ++y) {
        const uint32_t* row = labels + int64_t(y) * stride;
        const bool frameRow = y == 0 || y == rows - 1;
        for (int x = 0; x < columns; ++x) {
            const uint32_t label = row[x];
            if (label == 0 || label > count) continue;
            ObjectRecord& r = records[label - 1];
            AddPixel(r, x, y);
            // Every pixel on the image frame is boundary, whatever its neighbours.
            if (frameRow || x == 0 || x == columns - 1 || TouchesBackground(row + x, stride)) r.boundary += 1.0;
        }
    }
}

double BoundingBoxDiagonal(const ObjectRecord& r) {
    const int64_t dx = int64_t(r.maxX) - r.minX;
    const int64_t dy = int64_t(r.maxY) - r.minY;
    return std::sqrt(double(dx * dx + dy * dy));
}

bool ObjectMeasure(ObjectRecord& r, int kind, double& value) {
    if (kind < MEASURE_AREA || kind > MEASURE_AXIS_RATIO) return false;
    if (kind >= MEASURE_CENTROID_X) ComputeObjectShape(r);
    switch (kind) {
    case MEASURE_AREA: value = r.area; break;
    case MEASURE_BOUNDARY: value = r.boundary; break;
    case MEASURE_CENTROID_X: value = r.area > 0 ? r.sumX / r.area : kLargestDouble; break;
    case MEASURE_CENTROID_Y: value = r.area > 0 ? r.sumY / r.area : kLargestDouble; break;
    case MEASURE_DIAGONAL: value = BoundingBoxDiagonal(r); break;
    case MEASURE_MAJOR_AXIS: value = 2.0 * r.semiMajorAxis; break;
    case MEASURE_MINOR_AXIS: value = 2.0 * r.semiMinorAxis; break;
    default:
        // Not a number for a single pixel (both axes 0), so that no selection keeps it.
        value = r.area == 0 ? kLargestDouble
                            : (r.semiMajorAxis - r.semiMinorAxis) / (r.semiMajorAxis + r.semiMinorAxis);
        break;
    }
    return true;
}

void MapLabelsThroughTable(const uint32_t* labels, int64_t n, const uint8_t* table, uint32_t tableSize,
                           uint8_t* output) {
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t label = labels[i];
        output[i] = label < tableSize ? table[label] : 0;
    }
}

}  // namespace OZOengine
