#pragma once
// ASTM E112-96 and AS1733-1976 grain-size numbers of a calibrated binary image of grains (grains 1,
// boundaries 0), by the planimetric and the intercept method. No Qt: the viewer shows the results.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/kernels/bline.h"

namespace OZOengine { class OZO_Image; }

// One row of the AS1733-1976 table: grain-size number, grains per mm², mean intercept in mm.
struct GrainSizeRow {
    double g;
    int32_t grainsPerMm2;
    double meanInterceptMm;
};

class GrainSizeTable {
public:
    // 23 rows in increasing G, -1 to 12.
    static const std::array<GrainSizeRow, 23>& Rows();
    // The G of the last row among G -1 .. 11 whose N_A is at most trunc(grainsPerMm2) (in double:
    // a fine calibration takes it past int); -1 below the first row.
    static double PlanimetricG(double grainsPerMm2);
    // The G of the last row among G -1 .. 11 whose mean intercept is at least meanInterceptMm; -1
    // above the first row.
    static double InterceptG(double meanInterceptMm);
};

// The direction of a line in (-pi/2, pi/2]: 0 for equal points, pi/2 for a vertical line.
double LineAngle(OZOengine::OZO_IntPoint start, OZOengine::OZO_IntPoint end);

struct GrainTestLine {
    OZOengine::OZO_IntPoint start;
    OZOengine::OZO_IntPoint end;
    double angle = 0;
};

// The twelve numbers of the results dialog, in the order of the saved file: areas in mm², the
// test-line length in mm.
struct GrainSizeValues {
    double planimetricE112 = -1;
    double interceptE112 = -1;
    double planimetricAs1733 = -1;
    double interceptAs1733 = -1;
    int grainCount = 0;
    int fullyVisibleGrains = 0;
    double imageAreaMm2 = 0;
    double fullyVisibleAreaMm2 = 0;
    double fullyVisibleG = -1;
    int testLines = 0;
    double testLineLengthMm = 0;
    int intercepts = 0;
};

// One run over an image; the fields are the run's record.
class GrainSizeCalculator {
public:
    // The generator gives 0 .. 32767 per call; the image is used only when it has 1 bit per pixel.
    GrainSizeCalculator(OZOengine::OZO_Image* image, double metresPerPixel, std::function<int()> random);

    // Planimetric then intercept counts on an eroded work copy; 0, the erosion's or labelling's
    // status (2770, 2772, 7003, 7005, ...), or 7200 with every result filled when fewer than 50
    // intercepts were found.
    int Run();
    // On a binary work image of the image's size: erodes into it, labels, frames; leaves its labels
    // with the frame and the grains touching it as the object of pixel (0, 0).
    int ComputePlanimetric(OZOengine::OZO_Image& work);
    // Random test lines over the labels ComputePlanimetric left.
    int ComputeIntercept(OZOengine::OZO_Image& work);
    // Rejects a line within pi/12 of an accepted line's angle; else appends it.
    static bool AcceptTestLine(const GrainTestLine& line, std::vector<GrainTestLine>& accepted);
    // Intercepts along the line's points over labels (row stride width); adds the length between the
    // first and last points off the border object to cumulativeLength.
    static int CountIntercepts(const int32_t* labels, int64_t width, const OZOengine::OZO_BLine& line,
                               double& cumulativeLength);
    GrainSizeValues Values() const;

    OZOengine::OZO_Image* image = nullptr;
    double metresPerPixel = 0;
    bool calibrated = false;
    bool binary = false;
    int fullyVisibleGrains = 0;
    uint64_t fullyVisibleArea = 0;
    int grainCount = 0;
    double planimetricAs1733 = -1;
    double planimetricE112 = -1;
    double interceptAs1733 = -1;
    double interceptE112 = -1;
    double fullyVisibleG = -1;
    int testLines = 0;
    int intercepts = 0;
    double testLineLength = 0;  // pixels
    double imageArea = 0;       // mm²

private:
    double Random01() { return double(random_()) / 32767.0; }
    std::function<int()> random_;
};
