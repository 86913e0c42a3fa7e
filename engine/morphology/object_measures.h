#pragma once
#include <cstdint>

#include "engine/morphology/object_record.h"

namespace OZOengine {

// New records of objects 1..count of a rows x columns label plane, set up in the measuring's own
// passes: area, boundary count, coordinate sums and bounding box. Labels above count are skipped. A
// pixel is on the boundary when one of its eight neighbours is background (0) or lies outside the
// plane. Bands of rows are measured in parallel, run by run; the records equal those of
// MeasureObjectRecordsByPixels whatever the number of bands.
ObjectRecords MeasureNewObjectRecords(const uint32_t* labels, int rows, int columns, uint32_t count);

// The same into records[0..count - 1], which the caller has reset, with the rows cut into `bands`
// bands (at least 1, at most `rows`).
void MeasureObjectRecordsInBands(const uint32_t* labels, int rows, int columns, ObjectRecord* records,
                                 uint32_t count, int bands);

// The same measures pixel by pixel in raster order on one thread; also taken for planes so large
// that a coordinate sum might not be exact in a double, where only this order gives the records.
void MeasureObjectRecordsByPixels(const uint32_t* labels, int rows, int columns, ObjectRecord* records,
                                  uint32_t count);

// Measure kinds of the object selections.
enum ObjectMeasureKind {
    MEASURE_AREA = 1,
    MEASURE_BOUNDARY = 2,
    MEASURE_CENTROID_X = 3,
    MEASURE_CENTROID_Y = 4,
    MEASURE_DIAGONAL = 5,
    MEASURE_MAJOR_AXIS = 6,
    MEASURE_MINOR_AXIS = 7,
    MEASURE_AXIS_RATIO = 8,
};

// The measure of one kind (computing the record's shape first for kinds 3 to 8); false for a kind
// outside 1..8.
bool ObjectMeasure(ObjectRecord& record, int kind, double& value);

// Diagonal of the record's bounding box.
double BoundingBoxDiagonal(const ObjectRecord& record);

// output[i] = table[labels[i]] for n pixels; labels beyond the table give 0.
void MapLabelsThroughTable(const uint32_t* labels, int64_t n, const uint8_t* table, uint32_t tableSize,
                           uint8_t* output);

}  // namespace OZOengine
