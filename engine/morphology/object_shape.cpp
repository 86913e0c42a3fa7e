/*
 * Turns the coordinate sums of a record into its ellipse: central second moments, then their
 * eigenvalues and vectors, then semi-axes, with shapeDone making later calls return at once.
 */
#include "engine/morphology/object_shape.h"

#include <algorithm>
#include <cmath>

#include "engine/kernels/jacobi_eigen.h"

namespace OZOengine {

void ComputeObjectShape(ObjectRecord& record) {
    if (record.shapeDone || record.area == 0) return;
    const double area = record.area;
    float (&m)[3][3] = record.moments;
    // Index 1 is y and 2 is x, and division by area waits until the axes. Pixels at x = 0, 1, 2 in
    // one row give m[2][2] = 5 - 9 / 3 = 2 and a semi-major axis of 2 * sqrt(2 / 3), about 1.63.
    m[1][1] = float(record.sumYSquared - record.sumY * record.sumY / area);
    m[1][2] = m[2][1] = float(record.sumXY - record.sumX * record.sumY / area);
    m[2][2] = float(record.sumXSquared - record.sumX * record.sumX / area);

    // The rotations destroy their matrix; the record keeps its moments.
    float work[3][3];
    std::copy(&m[0][0], &m[0][0] + 9, &work[0][0]);
    float* workRows[3] = {work[0], work[1], work[2]};
    float* vectorRows[3] = {record.eigenvectors[0], record.eigenvectors[1], record.eigenvectors[2]};
    float scratch1[3];
    float scratch2[3];
    int rotations = 0;
    JacobiEigen(workRows, 2, record.eigenvalues, vectorRows, rotations, scratch1, scratch2);
    // The axes below take index 1 as the major one, so sorting must come first.
    SortEigen(record.eigenvalues, vectorRows, 2);
    record.rotations = rotations;
    // A variance is never negative; rounding can make a vanishing one slightly so.
    record.semiMajorAxis = 2.0 * std::sqrt(std::max(0.0, double(record.eigenvalues[1])) / area);
    record.semiMinorAxis = 2.0 * std::sqrt(std::max(0.0, double(record.eigenvalues[2])) / area);
    record.shapeDone = true;
}

}  // namespace OZOengine
