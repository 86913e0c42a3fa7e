/*
 * Turns a binary grain image into grain-size numbers by counting objects and by counting boundary
 * crossings along random lines. Run makes a work image, ComputePlanimetric erodes and labels it
 * twice, and ComputeIntercept then reads the label plane that the second labelling left there.
 * That order is essential: the frame drawn between the labellings makes the label at pixel (0, 0)
 * stand for everything joined to the border. The counts gather in the calculator's fields in pixel
 * units, and Values converts them for display.
 */
#include "viewer/grain_size.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "engine/image_factory.h"

using namespace OZOengine;
using namespace OZOengine::status_codes;

namespace {

// Rows -1 .. 11: the row for G 12 is never chosen.
constexpr size_t kChosenRows = 22;
// LabelObjects returns this in place of a count; it must be tested before the result is used as a
// number of grains.
constexpr unsigned kNotCounted = 0x7FFFFFFF;
constexpr double kAngleTolerance = std::numbers::pi / 12;

// The store's pixels or labels for as long as it lives.
class Pin {
public:
    explicit Pin(const OZO_BasicImage& image) : store_(*image.store), pixels(store_.Pin()) {}
    ~Pin() { store_.Unpin(); }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

private:
    // Declared before pixels because members are initialised in declaration order, and pixels
    // comes from store_.Pin().
    PixelStore& store_;

public:
    uint8_t* const pixels;
};

}  // namespace

const std::array<GrainSizeRow, 23>& GrainSizeTable::Rows() {
    static const std::array<GrainSizeRow, 23> rows = {{
        {-1, 4, 0.444},     {0, 8, 0.313},      {0.5, 12, 0.257},   {1, 16, 0.222},     {1.5, 24, 0.181},
        {2, 32, 0.157},     {2.5, 48, 0.128},   {3, 64, 0.111},     {3.5, 96, 0.09},    {4, 128, 0.078},
        {4.5, 192, 0.064},  {5, 256, 0.055},    {5.5, 384, 0.043},  {6, 512, 0.0392},   {6.5, 768, 0.032},
        {7, 1024, 0.0278},  {7.5, 1536, 0.0226}, {8, 2048, 0.0196}, {8.5, 3072, 0.0161}, {9, 4096, 0.0138},
        {10, 8192, 0.0098}, {11, 16384, 0.0069}, {12, 32768, 0.0049},
    }};
    return rows;
}

// Grain counts rise down the table, so the last match is the finest row reached. For 100.7 grains
// the value becomes 100, row 96 still fits and row 128 does not, giving G 3.5.
double GrainSizeTable::PlanimetricG(double grainsPerMm2) {
    const double whole = std::trunc(grainsPerMm2);
    double g = -1;
    for (size_t r = 0; r < kChosenRows; ++r)
        if (double(Rows()[r].grainsPerMm2) <= whole) g = Rows()[r].g;
    return g;
}

double GrainSizeTable::InterceptG(double meanInterceptMm) {
    double g = -1;
    for (size_t r = 0; r < kChosenRows; ++r)
        if (Rows()[r].meanInterceptMm >= meanInterceptMm) g = Rows()[r].g;
    return g;
}

double LineAngle(OZO_IntPoint start, OZO_IntPoint end) {
    if (start.x == end.x && start.y == end.y) return 0;
    if (start.x == end.x) return std::numbers::pi / 2;
    if (start.y == end.y) return 0;
    // Widening to 64 bits keeps the differences from overflowing. Swapping start and end changes
    // both signs and leaves the angle the same; (0, 0) to (10, 10) gives pi/4 either way.
    return std::atan(double(int64_t(end.y) - start.y) / double(int64_t(end.x) - start.x));
}

// A source that is absent or not 1 bit deep leaves image null, and binary records that, so Run
// stops before it touches the image. A scale of 0 means uncalibrated.
GrainSizeCalculator::GrainSizeCalculator(OZO_Image* source, double mpp, std::function<int()> random)
    : image(source && source->format.bpp == 1 ? source : nullptr),
      metresPerPixel(mpp),
      calibrated(mpp != 0),
      binary(image != nullptr),
      random_(std::move(random)) {}

int GrainSizeCalculator::Run() {
    if (!binary) return ST_BINARY_ONLY;
    std::unique_ptr<OZO_Image> work;
    try {
        work.reset(CreateImageOfType(image->width, image->height, IMG_BINARY));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
    if (!work) return ST_NO_MEMORY_BYTES;
    if (const int status = ComputePlanimetric(*work)) return status;
    return ComputeIntercept(*work);
}

int GrainSizeCalculator::ComputePlanimetric(OZO_Image& work) {
    if (const int status = work.ErodeElem8(image)) return status;
    // Counts all grains, cut ones included, before the frame merges the cut ones.
    const unsigned all = work.LabelObjects(1);
    if (all == 0) return ST_NO_BLOBS;
    if (all == kNotCounted) return ST_BLOB_COUNT_ABOVE_MAXIMUM;
    const int64_t w = work.width, h = work.height;
    {
        // The frame joins every grain that touches the border into one object with it.
        const Pin pin(work);
        uint8_t* p = pin.pixels;
        std::fill(p, p + w, uint8_t(1));
        std::fill(p + (h - 1) * w, p + h * w, uint8_t(1));
        for (int64_t y = 1; y < h - 1; ++y) p[y * w] = p[y * w + w - 1] = 1;
    }
    work.PixelsChanged();
    // The frame and what it joined count as one object, hence merged - 1 for the grains clear of
    // the border.
    const unsigned merged = work.LabelObjects(1);
    // A labelling that failed leaves no labels to count on.
    if (merged == 0 || merged == kNotCounted) return ST_BLOB_COUNT_ABOVE_MAXIMUM;
    fullyVisibleGrains = int(merged - 1);
    {
        const Pin pin(work);
        const int32_t* labels = work.store->LabelPlane();
        if (!labels) return ST_NO_BLOBS;
        // Pixel (0, 0) lies on the frame, so its label identifies the border object, which is left
        // out of the area along with the background.
        const int32_t border = labels[0];
        uint64_t area = 0;
        for (int64_t i = 0, n = w * h; i < n; ++i) area += uint64_t(labels[i] != 0 && labels[i] != border);
        fullyVisibleArea = area;
    }
    // A grain cut by the border counts as half, and the integer division drops an odd half. With
    // 50 grains of which 20 touch the border, merged is 31, 30 are fully visible and the count is
    // 30 + 20 / 2 = 40.
    grainCount = fullyVisibleGrains + (int(all) - fullyVisibleGrains) / 2;
    if (!calibrated || !binary) {
        planimetricAs1733 = planimetricE112 = -1;
        return 0;
    }
    // Square metres to mm²: at 0.000001 m per pixel a pixel covers 0.000001 mm², so 1000 x 1000
    // pixels make 1 mm².
    const double pixelArea = metresPerPixel * metresPerPixel * 1000000.0;
    imageArea = double(w) * pixelArea * double(h);
    if (imageArea > 0) {
        // The factor 3.321928 turns log10 into log2. For 40 grains on 1 mm² the formula gives
        // about 5.32 - 2.954 = 2.37, while the table gives G 2.
        const double perMm2 = grainCount / imageArea;
        // No grains: no number, rather than the logarithm of 0.
        planimetricE112 = perMm2 > 0 ? 3.321928 * std::log10(perMm2) - 2.954 : -1;
        planimetricAs1733 = GrainSizeTable::PlanimetricG(perMm2);
    }
    // Without any interior area the division would have a zero divisor, so fullyVisibleG keeps its
    // earlier value.
    if (double(fullyVisibleArea) * pixelArea > 0)
        fullyVisibleG = 3.321928 * std::log10(fullyVisibleGrains / (double(fullyVisibleArea) * pixelArea)) - 2.954;
    return 0;
}

// Needs the framed labels from ComputePlanimetric. Lines are drawn in pairs, top to bottom and
// left to right, until the intercepts pass 75, the lines reach 11, or 10000 candidates in a row
// are refused for their angle.
int GrainSizeCalculator::ComputeIntercept(OZO_Image& work) {
    testLineLength = 0;
    testLines = 0;
    intercepts = 0;
    interceptAs1733 = interceptE112 = -1;
    std::vector<GrainTestLine> accepted;
    int rejections = 0;
    const int w = work.width, h = work.height;
    const Pin pin(work);
    const int32_t* labels = work.store->LabelPlane();
    if (!labels) return ST_NO_BLOBS;
    // The angle decides; only an accepted line is drawn.
    auto trial = [&](const GrainTestLine& line) {
        ++rejections;
        if (!AcceptTestLine(line, accepted)) return false;
        rejections = 0;
        ++testLines;
        const OZO_BLine points(line.start, line.end);
        intercepts += CountIntercepts(labels, w, points, testLineLength);
        return intercepts > 75;
    };
    while (rejections < 10000) {
        GrainTestLine down;
        // Each candidate uses four random numbers, although two are multiplied by 0 to hold the
        // ends on the edges. Removing a draw would shift the sequence and change the lines that
        // follow.
        const double r1 = Random01(), r2 = Random01(), r3 = Random01(), r4 = Random01();
        down.start = {int32_t(std::trunc(r1 * (w - 1))), int32_t(std::trunc(r2 * 0))};
        down.end = {int32_t(std::trunc(r3 * (w - 1))), h - 1 + int32_t(std::trunc(r4 * 0))};
        down.angle = LineAngle(down.start, down.end);
        if (trial(down)) break;
        GrainTestLine across;
        const double r5 = Random01(), r6 = Random01(), r7 = Random01(), r8 = Random01();
        across.start = {int32_t(std::trunc(r5 * 0)), int32_t(std::trunc(r6 * (h - 1)))};
        across.end = {w - 1 + int32_t(std::trunc(r7 * 0)), int32_t(std::trunc(r8 * (h - 1)))};
        across.angle = LineAngle(across.start, across.end);
        if (trial(across)) break;
        // Tested once per pair, so a run that stands at 10 lines can still end with 12.
        if (testLines >= 11) break;
    }
    if (intercepts >= 1) {
        // Mean length per intercept, pixels to mm. With 5000 pixels, 50 intercepts and 0.000001 m
        // per pixel it is 0.1 mm, so the formula gives about 6.64 - 3.29 = 3.36 and the table G 3.
        const double meanMm = testLineLength / intercepts * metresPerPixel * 1000;
        interceptE112 = -6.643856 * std::log10(meanMm) - 3.288;
        interceptAs1733 = GrainSizeTable::InterceptG(meanMm);
    }
    return intercepts >= 50 ? 0 : ST_GRAIN_SIZE_TOO_FEW_INTERCEPTS;
}

// Both comparisons are strict, so an angle exactly at the tolerance is allowed. A refused line
// leaves the list unchanged.
bool GrainSizeCalculator::AcceptTestLine(const GrainTestLine& line, std::vector<GrainTestLine>& accepted) {
    const double a = line.angle;
    for (const GrainTestLine& other : accepted)
        if (a - kAngleTolerance < other.angle && other.angle < a + kAngleTolerance) return false;
    accepted.push_back(line);
    return true;
}

// Trims the border object from both ends, adds the remaining length, then counts the first grain
// plus each boundary that follows a newly met grain. With border 9, a horizontal run 9 9 5 5 0 0 7
// 7 0 8 9 keeps positions 2 to 9, adds length 7 and returns 3.
int GrainSizeCalculator::CountIntercepts(const int32_t* labels, int64_t width, const OZO_BLine& line,
                                         double& cumulativeLength) {
    const int n = line.count;
    if (n <= 0) return 0;
    const int32_t border = labels[0];
    auto label = [&](int p) { return labels[int64_t(line.y[size_t(p)]) * width + line.x[size_t(p)]]; };
    int i = 0;
    while (i < n - 1 && label(i) == border) ++i;
    if (i >= n - 1) return 0;
    // Needs no lower bound: the point at i is already known to be off the border, so the search
    // stops there at the latest.
    int j = n - 1;
    while (label(j) == border) --j;
    const double dx = double(line.x[size_t(j)]) - line.x[size_t(i)], dy = double(line.y[size_t(j)]) - line.y[size_t(i)];
    cumulativeLength += std::sqrt(dx * dx + dy * dy);
    int k = i;
    while (k < j && (label(k) == 0 || label(k) == border)) ++k;
    // The length has been added by now, so a stretch without a grain still lengthens the mean
    // intercept.
    if (k >= j) return 0;
    int count = 1;
    int32_t grain = label(k);
    // Cleared only when a different grain appears. Wide boundaries therefore count once, and so
    // does a boundary that leads back into the same grain: 5 0 5 0 7 gives one crossing, not two.
    bool inBoundary = false;
    for (int p = k; p < j; ++p) {
        const int32_t m = label(p);
        if (m == 0) {
            if (!inBoundary) ++count;
            inBoundary = true;
        } else if (m != border && m != grain) {
            grain = m;
            inBoundary = false;
        }
    }
    return count;
}

// imageArea is already in mm²; the visible area and the line length are still in pixels and are
// scaled here. Uncalibrated, the scale is 0 and both come out as 0.
GrainSizeValues GrainSizeCalculator::Values() const {
    GrainSizeValues v;
    const double mm = metresPerPixel * 1000;
    v.planimetricE112 = planimetricE112;
    v.interceptE112 = interceptE112;
    v.planimetricAs1733 = planimetricAs1733;
    v.interceptAs1733 = interceptAs1733;
    v.grainCount = grainCount;
    v.fullyVisibleGrains = fullyVisibleGrains;
    v.imageAreaMm2 = imageArea;
    v.fullyVisibleAreaMm2 = double(fullyVisibleArea) * (mm * mm);
    v.fullyVisibleG = fullyVisibleG;
    v.testLines = testLines;
    v.testLineLengthMm = metresPerPixel * testLineLength * 1000;
    v.intercepts = intercepts;
    return v;
}
