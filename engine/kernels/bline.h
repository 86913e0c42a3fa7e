#pragma once
// Digital straight lines.
#include <cstdint>
#include <memory>

namespace OZOengine {

struct OZO_IntPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Base of the geometric lines.
class OZO_GeomLine {
public:
    virtual ~OZO_GeomLine() = default;
};

// The Bresenham line from start to end, rasterised at construction: count points in x[] and y[],
// the first the start and the last the end. A line whose end is its start has no points.
class OZO_BLine : public OZO_GeomLine {
public:
    OZO_BLine(OZO_IntPoint start, OZO_IntPoint end);
    OZO_BLine(const OZO_BLine&) = delete;
    OZO_BLine& operator=(const OZO_BLine&) = delete;

    // Fills x[] and y[] (which hold |x1 - x0| + |y1 - y0| + 1 elements) and returns the count.
    int Rasterize(int x0, int y0, int x1, int y1);
    void CopyX(int32_t* array) const;
    void CopyY(int32_t* array) const;

    OZO_IntPoint start;
    OZO_IntPoint end;
    int32_t count = 0;
    std::unique_ptr<int32_t[]> x;
    std::unique_ptr<int32_t[]> y;
};

}  // namespace OZOengine
