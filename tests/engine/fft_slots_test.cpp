// The forward, kernel and inverse FFT of images: the spectrum against a direct sum over a work array
// built here from the placement and taper rules, its symmetry, the sources of every type, the checks,
// the round trip, the layouts and the quadrant swap, a spectrum kept in a TIFF file, and a kernel's
// spectrum as a filter: times an image's spectrum it inverts to the circular convolution.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "io/tiff_file.h"
#include "tests/engine/transforms/dft_reference.h"
#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::NewImage;

namespace {

// The spectrum side the forward operation chooses for an image side s.
int SpectrumSide(int s) {
    // Doubles c until it exceeds s + 9, at most 19 times, then keeps s itself when s is exactly
    // half of c. So 20 gives 32 (29 < 32) and 60 gives 128 (69 > 64), while 16 first reaches 32
    // and falls back to 16. Such a side leaves no margin around the image. 8 is not kept: 17
    // already passes 16, so c becomes 32.
    int c = 4;
    for (int i = 0; i < 19 && s + 9 >= c; ++i) c *= 2;
    return s == c / 2 ? s : c;
}

// A spectrum made the way the forward operation makes it.
std::unique_ptr<OZO_Image> ForwardOf(const OZO_Image& source) {
    // The original size is recorded on the spectrum here, by the caller, because InverseOf takes
    // the size of its result from these two fields.
    auto spectrum = NewImage(SpectrumSide(source.width), SpectrumSide(source.height), IMG_SPECTRUM);
    spectrum->originalWidth = source.width;
    spectrum->originalHeight = source.height;
    EXPECT_EQ(spectrum->ForwardFft(&source), 0);
    return spectrum;
}

// With a status pointer the caller judges the result; without one a nonzero status fails the test.
// Either way the image is returned, so after a refusal its pixels mean nothing.
std::unique_ptr<OZO_Image> InverseOf(const OZO_Image& spectrum, int* status = nullptr) {
    auto image = NewImage(spectrum.originalWidth, spectrum.originalHeight, IMG_DOUBLE);
    const int s = image->InverseFft(&spectrum);
    if (status) *status = s;
    else EXPECT_EQ(s, 0);
    return image;
}

// The same seed gives the same values, so a test can build its input twice and compare. Values lie
// in [low, high), and the default range fits a byte after truncation.
std::vector<double> RandomValues(size_t n, unsigned seed, double low = 0.0, double high = 255.0) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> v(n);
    for (double& x : v) x = value(random);
    return v;
}

// Converts element by element with a plain cast, so fractions are cut off towards zero. The values
// must fit T, since casting an out-of-range double to an integer type is undefined.
template <class T, class U>
std::vector<T> Converted(const std::vector<U>& values) {
    std::vector<T> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) out[i] = T(values[i]);
    return out;
}

// The work array, built pixel by pixel from the placement, band and taper rules (x-major, w[x][y]),
// with the mirrored index clamped into small images.
std::vector<long double> WorkArray(const std::vector<double>& image, int w, int h, int W, int H) {
    // Pixel w/2 of the image lands on W/2 of the array. For w = 10 and W = 32, tx is 11 and the
    // image covers 11 to 20.
    const int tx = W / 2 - w / 2, ty = H / 2 - h / 2;
    // The bands together are as wide as one margin, not two. With w = 10 and W = 32, lb is 5 and
    // rb is 6, so 6 to 10 and 21 to 26 are filled and the rest of the axis stays zero.
    const int lb = tx / 2, rb = W - lb - w - tx, tb = ty / 2, bb = H - tb - h - ty;
    // k counts from 1 next to the image to n at the band's far end, so the weight falls from
    // tanh(2.718), about 0.99, to tanh(2.718 / n). With n = 0 no k passes the band tests below, so
    // the division by n is never reached with zero.
    auto taper = [](int n, int k) { return std::tanh(double(n - k + 1) * 2.71828183 / double(n)); };
    // Source index and weight of an array index along one axis; weight 0 outside the bands.
    auto axis = [&](int i, int offset, int length, int before, int after, int* source) {
        // Inside the image the weight is exactly 1, so the pixels enter the transform unchanged.
        if (i >= offset && i < offset + length) {
            *source = i - offset;
            return 1.0;
        }
        // The mirror axis is the edge pixel itself, which is not repeated: the first margin pixel
        // takes source index 1. The clamp serves images narrower than the band, such as a side of
        // 1, where index 0 is used throughout.
        if (i < offset && offset - i <= before) {
            *source = std::min(offset - i, length - 1);
            return taper(before, offset - i);
        }
        // k is the distance past the last image pixel, starting at 1, so the source index length -
        // 1 - k mirrors the other side.
        const int k = i - (offset + length - 1);
        if (i >= offset + length && k <= after) {
            *source = std::max(length - 1 - k, 0);
            return taper(after, k);
        }
        // Beyond the bands the weight is 0. The caller then skips the pixel, and the source index,
        // which was not set here, goes unused.
        return 0.0;
    };
    // Zero-filled first, so pixels outside the bands need no writing. The wider type keeps the
    // reference sum's rounding well below the error being measured.
    std::vector<long double> a(size_t(W) * H, 0.0L);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            int sx = 0, sy = 0;
            const double cw = axis(x, tx, w, lb, rb, &sx);
            const double rw = axis(y, ty, h, tb, bb, &sy);
            // Where two bands cross in a corner, both weights multiply. The indices change order
            // here: the image is stored row by row, the work array column by column.
            if (cw != 0.0 && rw != 0.0) a[size_t(x) * H + y] = cw * (rw * image[size_t(sy) * w + sx]);
        }
    return a;
}

// The real and imaginary parts of a spectrum, W * H values apiece, row by row.
struct Planes {
    std::vector<double> re, im;
};

// The elements hold the complete real plane followed by the complete imaginary one, not
// interleaved pairs, so the pixel count is where they are split.
Planes PlanesOf(const OZO_Image& spectrum) {
    const auto all = ElementsOf<double>(spectrum);
    const size_t n = size_t(spectrum.PixelCount());
    return {std::vector<double>(all.begin(), all.begin() + n), std::vector<double>(all.begin() + n, all.end())};
}

TEST(ForwardFft, SmallSourcesGiveTheDirectTransformOfTheirFramedWorkArrayCentred) {
    // The sides 1, 3 and 5 have bands at least as wide as the image, which brings in the clamped
    // mirror index; 16 x 16 has no margins at all; the others are framed normally.
    for (auto [w, h] : {std::pair{10, 6}, {3, 3}, {1, 5}, {30, 20}, {16, 16}}) {
        const auto values = RandomValues(size_t(w) * h, unsigned(w * 100 + h));
        auto source = MakeImage<uint8_t>(IMG_GREY8, w, h, Converted<uint8_t>(values));
        auto spectrum = ForwardOf(*source);
        const int W = spectrum->width, H = spectrum->height;
        std::vector<double> grey(values.size());
        // The reference is built from the same truncated bytes the source image holds, not from
        // the random doubles.
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = double(uint8_t(values[i]));
        const auto work = WorkArray(grey, w, h, W, H);
        long double absSum = 0, sum = 0;
        // No coefficient of the transform can exceed the sum of absolute values, so that sum gives
        // the scale for the rounding tolerance below.
        for (long double v : work) absSum += std::fabs(v), sum += v;
        const auto reference = dftref::NaiveDft(work, W, H);
        const Planes p = PlanesOf(*spectrum);
        double worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Undoes the centring: column x holds frequency x - W/2 modulo W. For W = 32,
                // column 16 is frequency 0, column 15 is 31 (that is, -1) and column 0 is 16.
                const int k1 = (x - W / 2 + W) % W, k2 = (y - H / 2 + H) % H;
                // The reference is column-major like the work array, while the spectrum's planes
                // are row-major, hence the different index orders.
                const auto& want = reference[size_t(k1) * H + k2];
                worst = std::max({worst, double(std::fabs(p.re[size_t(y) * W + x] - want.real())),
                                  double(std::fabs(p.im[size_t(y) * W + x] - want.imag()))});
            }
        EXPECT_LE(worst, 1e-12 * double(absSum)) << w << "x" << h;
        // The zero frequency is the plain sum of the work array, which checks its place and scale
        // without relying on the reference transform.
        const size_t centre = size_t(H / 2) * W + W / 2;
        EXPECT_NEAR(p.re[centre], double(sum), 1e-12 * double(absSum)) << w << "x" << h;
        EXPECT_EQ(spectrum->originalWidth, w);
        EXPECT_EQ(spectrum->originalHeight, h);
        EXPECT_EQ(spectrum->spectrumMarks, (SpectrumMarks{SpectrumLayout::Centred, SpectrumSource::Image}));
    }
}

// A real image's spectrum has F(-k) equal to the conjugate of F(k). The test demands this exactly,
// without a rounding tolerance.
TEST(ForwardFft, TheSpectrumIsConjugateSymmetricAndRealAtItsFourSymmetryPoints) {
    auto source = MakeImage<float>(IMG_FLOAT, 37, 21, Converted<float>(RandomValues(37 * 21, 9, -5, 5)));
    auto spectrum = ForwardOf(*source);
    const int W = spectrum->width, H = spectrum->height;
    const Planes p = PlanesOf(*spectrum);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t at = size_t(y) * W + x;
            // Negating a frequency in the centred layout maps x to W - x, and the modulo keeps
            // column 0 on itself. For W = 64, column 33 (frequency 1) pairs with column 31
            // (frequency -1).
            const size_t mirror = size_t((H - y) % H) * W + size_t((W - x) % W);
            ASSERT_EQ(p.re[at], p.re[mirror]) << x << "," << y;
            ASSERT_EQ(p.im[at], -p.im[mirror]) << x << "," << y;
        }
    // These four points are their own mirrors: zero frequency and the points at half the sampling
    // rate along one or both axes. There the imaginary part equals its own negative, so it must be
    // 0.
    for (size_t at : {size_t(H / 2) * W + W / 2, size_t(W / 2), size_t(H / 2) * W, size_t(0)}) EXPECT_EQ(p.im[at], 0.0);
}

// Every source type through its own element type, RGB through its grey mean, complex through its
// real plane alone.
TEST(ForwardFft, EverySourceTypeIsTransformedFromItsValues) {
    const int w = 12, h = 9;
    const auto values = RandomValues(size_t(w) * h, 3, 0, 250);
    // The values go through bytes before becoming doubles, so the reference holds the same whole
    // numbers that the integer types can store.
    const auto reference = PlanesOf(*ForwardOf(*MakeImage<double>(IMG_DOUBLE, w, h, Converted<double>(Converted<uint8_t>(values)))));
    // Compares both planes exactly. Types that represent the same numbers must give the same work
    // array, so no rounding difference is accepted.
    auto expectSame = [&](const OZO_Image& source, const char* what) {
        const Planes p = PlanesOf(*ForwardOf(source));
        EXPECT_EQ(p.re, reference.re) << what;
        EXPECT_EQ(p.im, reference.im) << what;
    };
    const auto bytes = Converted<uint8_t>(values);
    expectSame(*MakeImage<uint8_t>(IMG_GREY8, w, h, bytes), "8-bit");
    expectSame(*MakeImage<uint16_t>(IMG_GREY16, w, h, Converted<uint16_t>(bytes)), "16-bit");
    expectSame(*MakeImage<uint32_t>(IMG_UINT32, w, h, Converted<uint32_t>(bytes)), "32-bit");
    expectSame(*MakeImage<float>(IMG_FLOAT, w, h, Converted<float>(bytes)), "float");
    std::vector<double> complexPlanes = Converted<double>(bytes);
    // The imaginary plane gets large noise, up to a million in size, so a transform that read it
    // by mistake could not match the reference.
    const auto noise = RandomValues(bytes.size(), 4, -1e6, 1e6);
    complexPlanes.insert(complexPlanes.end(), noise.begin(), noise.end());
    expectSame(*MakeImage<double>(IMG_COMPLEX, w, h, complexPlanes), "complex");
    expectSame(*MakeImage<double>(IMG_SPECTRUM, w, h, complexPlanes), "spectrum");
    // RGB: planes whose truncated mean is the grey image (r + g + b = 3 grey + 0..2).
    std::vector<uint8_t> rgb(3 * bytes.size());
    // With grey 100 the three patterns are 100, 100, 100, then 101, 99, 100, then 102, 99, 100.
    // The last adds up to 301, whose mean is cut to 100. Drawing the values below 250 leaves room
    // for the added 2 in a byte.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int extra = int(i % 3);
        rgb[i] = uint8_t(bytes[i] + extra);
        rgb[bytes.size() + i] = uint8_t(bytes[i] - (extra ? 1 : 0));
        rgb[2 * bytes.size() + i] = bytes[i];
    }
    expectSame(*MakeImage<uint8_t>(IMG_RGB24, w, h, rgb), "RGB");
    // Binary: the bytes 0 and 1.
    std::vector<uint8_t> bits(bytes.size());
    // The low bit of a byte serves as the binary pixel. The same bytes as an 8-bit grey image must
    // give the same spectrum, so a set pixel counts as 1 and not as 255.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = bytes[i] & 1;
    const Planes fromBits = PlanesOf(*ForwardOf(*MakeImage<uint8_t>(IMG_BINARY, w, h, bits)));
    const Planes fromGrey = PlanesOf(*ForwardOf(*MakeImage<uint8_t>(IMG_GREY8, w, h, bits)));
    EXPECT_EQ(fromBits.re, fromGrey.re);
    EXPECT_EQ(fromBits.im, fromGrey.im);
}

TEST(ForwardFft, ChecksComeFirstAndLeaveTheDestinationUntouched) {
    // A 20 x 10 source. The accepted destinations below are 32 x 16, although SpectrumSide would
    // choose 32 x 32: a destination needs sides that are powers of two and not below the source's,
    // not that exact choice.
    auto source = MakeImage<uint8_t>(IMG_GREY8, 20, 10, std::vector<uint8_t>(200, 7));
    struct Case {
        int width, height, type, status;
    };
    // A destination smaller both ways, such as 8 x 8, reports its width first. The last two rows
    // have a size that would do, so only their type can be refused.
    const Case cases[] = {
        {16, 16, IMG_SPECTRUM, ST_ROTATED_WIDTH_DIFFERS},
        {32, 8, IMG_SPECTRUM, ST_ROTATED_HEIGHT_DIFFERS},
        {8, 8, IMG_COMPLEX, ST_ROTATED_WIDTH_DIFFERS},
        {48, 16, IMG_SPECTRUM, ST_NOT_FFT_IMAGE},  // not a power of two: no transform of that size
        {32, 24, IMG_COMPLEX, ST_NOT_FFT_IMAGE},
        {32, 16, IMG_DOUBLE, ST_NOT_FOR_TYPE},
        {32, 16, IMG_GREY8, ST_NOT_FOR_TYPE},
    };
    for (const Case& c : cases) {
        auto destination = NewImage(c.width, c.height, c.type);
        // Read as raw bytes so that one comparison serves the destination types in the table.
        const auto before = ElementsOf<uint8_t>(*destination);
        EXPECT_EQ(destination->ForwardFft(source.get()), c.status) << c.width << "x" << c.height;
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), before);
        EXPECT_EQ(destination->spectrumMarks, SpectrumMarks{});
    }
    // The destination is valid here, so the status can come only from the missing source.
    auto destination = NewImage(32, 16, IMG_SPECTRUM);
    EXPECT_EQ(destination->ForwardFft(nullptr), ST_NO_SOURCE);
    // A complex destination of type 8 takes a spectrum too.
    auto complexDestination = NewImage(32, 16, IMG_COMPLEX);
    EXPECT_EQ(complexDestination->ForwardFft(source.get()), 0);
    // The destination's type must not influence the values, so the complex and the spectrum result
    // are compared exactly.
    auto spectrum = NewImage(32, 16, IMG_SPECTRUM);
    EXPECT_EQ(spectrum->ForwardFft(source.get()), 0);
    EXPECT_EQ(PlanesOf(*complexDestination).re, PlanesOf(*spectrum).re);
}

TEST(ForwardFft, ASourceWhosePixelsAreLostGives210AndReleasesBothStores) {
    auto source = MakeImage<uint8_t>(IMG_GREY8, 20, 10, std::vector<uint8_t>(200, 7));
    // Type and size are acceptable, so the call gets past those checks and fails on fetching the
    // source's pixels.
    auto destination = NewImage(32, 16, IMG_SPECTRUM);
    ozotest::LoseThePixels(*source);
    EXPECT_EQ(destination->ForwardFft(source.get()), ST_CACHE_RESTORE_FAILED);
    // A pin left behind on the error path would show as a count above 0.
    EXPECT_EQ(destination->store->PinCount(), 0);
    EXPECT_EQ(source->store->PinCount(), 0);
}

// The largest absolute value, or 0 for an empty vector.
double MaxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Sends values forward and back and compares them with the input. The returned image has the
// original size, so a wrong crop or a swapped quadrant shows up as a large error.
void ExpectRoundTrip(const std::vector<double>& values, int w, int h, double tolerance) {
    auto source = MakeImage<double>(IMG_DOUBLE, w, h, values);
    auto back = InverseOf(*ForwardOf(*source));
    const auto got = ElementsOf<double>(*back);
    ASSERT_EQ(got.size(), values.size());
    // The tolerance is relative to the largest value, but never relative to less than 1, so an
    // image of tiny values is not held to an impossible bound. A tolerance of 0 demands exact
    // equality.
    const double bound = tolerance * std::max(MaxAbs(values), 1.0);
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - values[i]));
    EXPECT_LE(worst, bound) << w << "x" << h;
}

TEST(InverseFft, ForwardThenInverseGivesTheImageBack) {
    ExpectRoundTrip(RandomValues(100 * 60, 1), 100, 60, 1e-9);
    ExpectRoundTrip(RandomValues(250 * 250, 2), 250, 250, 1e-9);
    // Every side from 1 to 70, square and oblong: the sizes whose spectra are more than twice as
    // large (1-15, 23-31, 55-63) must not be swapped.
    for (int s = 1; s <= 70; ++s) {
        // Side 31, for example, gets a spectrum of 64, and 31 is below 32. Judged by size alone it
        // would be swapped; the mark set by the forward operation prevents that.
        ExpectRoundTrip(RandomValues(size_t(s) * s, unsigned(s)), s, s, 1e-9);
        // The width runs from 1 to 70 while the height runs from 70 to 1, so the two axes mostly
        // get different margins and spectrum sides.
        ExpectRoundTrip(RandomValues(size_t(s) * (71 - s), unsigned(s + 100)), s, 71 - s, 1e-9);
    }
}

TEST(InverseFft, ZeroMeanAndAllZeroImagesComeBack) {
    // A checkerboard of +-1 fills a 16 x 16 spectrum without margins: its zero frequency is exactly 0.
    std::vector<double> board(256);
    // The sum of row and column decides the sign, giving 128 pixels of each sign.
    for (int i = 0; i < 256; ++i) board[size_t(i)] = ((i / 16 + i % 16) % 2) ? 1.0 : -1.0;
    ExpectRoundTrip(board, 16, 16, 1e-12);
    // An image of zeros must come back as exact zeros, hence the tolerance of 0. Its spectrum is
    // zero throughout and is accepted because it carries marks.
    ExpectRoundTrip(std::vector<double>(60 * 20, 0.0), 60, 20, 0.0);
    ExpectRoundTrip(RandomValues(40 * 30, 8, -10, 10), 40, 30, 1e-9);
    // All values are below zero, so the zero frequency is large and negative; its sign must not
    // matter.
    std::vector<double> negative = RandomValues(24 * 24, 9, -200, -100);
    ExpectRoundTrip(negative, 24, 24, 1e-9);
}

// The whole inverse of a spectrum, W x H, read as a[x][y] (no crop, no swap).
std::vector<double> FullInverse(const OZO_Image& spectrum) {
    // Works on a copy, because the size and marks are changed below and the caller goes on using
    // its spectrum.
    auto whole = NewImage(spectrum.width, spectrum.height, IMG_SPECTRUM);
    EXPECT_EQ(whole->CopySameType(&spectrum), 0);
    // With the original size equal to the spectrum's, the crop offset W/2 - W/2 is 0 and nothing
    // is cut away. The Image mark then rules out the swap.
    whole->originalWidth = spectrum.width;
    whole->originalHeight = spectrum.height;
    whole->spectrumMarks.source = SpectrumSource::Image;
    return ElementsOf<double>(*InverseOf(*whole));
}

// What the inverse must give for an original size w x h, with or without the quadrant swap.
std::vector<double> Cropped(const std::vector<double>& full, int W, int H, int w, int h, bool swap) {
    // Computes the expected result by indexing into the full inverse, so the tests can compare for
    // exact equality instead of within a tolerance.
    std::vector<double> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For W = 64 and w = 31 the crop starts at 32 - 15 = 17. With the swap it starts at 49
            // and wraps, so x = 15, the middle of the output, reads column 0: what lies around the
            // origin moves to the image centre.
            const int fx = (W / 2 - w / 2 + x + (swap ? W / 2 : 0)) % W;
            const int fy = (H / 2 - h / 2 + y + (swap ? H / 2 : 0)) % H;
            out[size_t(y) * w + x] = full[size_t(fy) * W + fx];
        }
    return out;
}

TEST(InverseFft, TheQuadrantSwapFollowsTheMarkAndWithoutItTheOriginalSize) {
    auto spectrum = ForwardOf(*MakeImage<double>(IMG_DOUBLE, 40, 40, RandomValues(1600, 11)));
    // The sizes in the table are chosen around 32, half of this side, so another spectrum size
    // would make the cases meaningless.
    ASSERT_EQ(spectrum->width, 64);
    const auto full = FullInverse(*spectrum);
    // An original size and source mark to put on the same spectrum, and whether the quadrants must
    // then be exchanged.
    struct Case {
        int w, h;
        SpectrumSource source;
        bool swapped;
    };
    // Unmarked spectra are swapped only when both sides are below half the spectrum's. Either mark
    // overrides the size: Image never swaps at 31 x 31, and Kernel swaps even at 40 x 40.
    const Case cases[] = {
        {31, 31, SpectrumSource::Unmarked, true},  // below half the spectrum both ways
        {32, 10, SpectrumSource::Unmarked, false},  // 32 is not below 32
        {10, 32, SpectrumSource::Unmarked, false},
        {31, 31, SpectrumSource::Image, false},
        {31, 31, SpectrumSource::Kernel, true},
        {5, 7, SpectrumSource::Kernel, true},
        {40, 40, SpectrumSource::Kernel, true},
    };
    for (const Case& c : cases) {
        auto copy = NewImage(64, 64, IMG_SPECTRUM);
        ASSERT_EQ(copy->CopySameType(spectrum.get()), 0);
        // The pixels stay those of the 40 x 40 image; only the recorded size and the source mark
        // vary, so a difference in the result comes from the crop or the swap.
        copy->originalWidth = c.w;
        copy->originalHeight = c.h;
        copy->spectrumMarks.source = c.source;
        EXPECT_EQ(ElementsOf<double>(*InverseOf(*copy)), Cropped(full, 64, 64, c.w, c.h, c.swapped))
            << c.w << "x" << c.h << " source " << int(c.source);
    }
}

// The spectrum with its quadrants exchanged: zero frequency at (0, 0).
std::unique_ptr<OZO_Image> CornerForm(const OZO_Image& centred) {
    // Moves each value by half the side along both axes, in both planes. For even sides this shift
    // undoes itself. In a width of 64, the centre column 32 goes to 0 and column 0 goes to 32.
    const int W = centred.width, H = centred.height;
    const auto all = ElementsOf<double>(centred);
    std::vector<double> moved(all.size());
    for (int p = 0; p < 2; ++p)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                moved[size_t(p) * W * H + size_t((y + H / 2) % H) * W + (x + W / 2) % W] = all[size_t(p) * W * H + size_t(y) * W + x];
    // The original size is carried over for the crop, but the marks are not: a caller that wants
    // the layout stated has to set them.
    auto corner = MakeImage<double>(IMG_SPECTRUM, W, H, moved);
    corner->originalWidth = centred.originalWidth;
    corner->originalHeight = centred.originalHeight;
    return corner;
}

TEST(InverseFft, ACornerLayoutSpectrumInvertsToTheSameImageAsItsCentredForm) {
    // 50 x 20 gets a 64 x 32 spectrum. Since 50 is not below 32, the size rule does not swap the
    // quadrants either, so the unmarked case below differs from the marked one only in how its
    // layout is found.
    auto centred = ForwardOf(*MakeImage<double>(IMG_DOUBLE, 50, 20, RandomValues(1000, 12)));
    const auto expected = ElementsOf<double>(*InverseOf(*centred));
    auto marked = CornerForm(*centred);
    marked->spectrumMarks = {SpectrumLayout::Corner, SpectrumSource::Image};
    // Exact equality: the layout may change where the values are read from, but not the arithmetic
    // done on them.
    EXPECT_EQ(ElementsOf<double>(*InverseOf(*marked)), expected);
    // Unmarked: found from the values.
    auto unmarked = CornerForm(*centred);
    EXPECT_EQ(ElementsOf<double>(*InverseOf(*unmarked)), expected);
}

TEST(InverseFft, AMarkedSpectrumIsNeverRefusedForItsZeroFrequencyButAnUnmarkedOneIsJudgedByIt) {
    std::vector<double> board(256);
    // Equal numbers of 3 and -3 cancel exactly, and a side of 16 adds no tapered margins that
    // could upset the balance, so the zero frequency is 0.
    for (int i = 0; i < 256; ++i) board[size_t(i)] = ((i / 16 + i % 16) % 2) ? 3.0 : -3.0;
    auto spectrum = ForwardOf(*MakeImage<double>(IMG_DOUBLE, 16, 16, board));
    auto copy = NewImage(16, 16, IMG_SPECTRUM);
    ASSERT_EQ(copy->CopySameType(spectrum.get()), 0);
    EXPECT_EQ(copy->spectrumMarks, spectrum->spectrumMarks);  // a copy keeps the marks
    EXPECT_EQ(ElementsOf<double>(*InverseOf(*copy)), ElementsOf<double>(*InverseOf(*spectrum)));
    // Clearing the marks leaves the pixels as they were. The inverse must now look for the zero
    // frequency in the values, finds 0 there and refuses.
    copy->spectrumMarks = {};
    // Passing the pointer keeps InverseOf from failing the test on the expected refusal.
    int status = 0;
    InverseOf(*copy, &status);
    EXPECT_EQ(status, ST_NOT_FFT_IMAGE);
}

TEST(InverseFft, RefusalsLeaveTheDestinationUntouched) {
    // Values between 1 and 2 give a clearly positive zero frequency, so the unchanged spectrum
    // passes as an image's and each case below is refused for its own change.
    auto good = ForwardOf(*MakeImage<double>(IMG_DOUBLE, 20, 12, RandomValues(240, 13, 1, 2)));
    // Makes a fresh copy for each case and lets the callback alter it through pointers to the real
    // and imaginary planes. The marks are cleared because a marked spectrum is not judged by its
    // zero frequency, so the altered values would go unnoticed.
    auto unmarkedCopy = [&](auto&& change) {
        auto s = NewImage(good->width, good->height, IMG_SPECTRUM);
        EXPECT_EQ(s->CopySameType(good.get()), 0);
        s->originalWidth = good->originalWidth;
        s->originalHeight = good->originalHeight;
        s->spectrumMarks = {};
        double* pixels = reinterpret_cast<double*>(s->store->buffer);
        // The imaginary plane starts one pixel count after the real one.
        change(*s, pixels, pixels + s->PixelCount());
        return s;
    };
    const int W = good->width, H = good->height;
    const int64_t centre = int64_t(H / 2) * W + W / 2;
    struct Case {
        const char* what;
        std::unique_ptr<OZO_Image> spectrum;
        int width, height, status;
    };
    // Filled by push_back, because a Case owns its spectrum through a unique_ptr and so can be
    // moved but not copied, as a braced initializer list would require.
    std::vector<Case> cases;
    // Centre and corner are the two places the zero frequency can have. With equal real values
    // there, the layout cannot be told from them.
    cases.push_back({"equal real values at centre and corner",
                     unmarkedCopy([&](OZO_Image&, double* re, double*) { re[0] = re[centre]; }), 20, 12, ST_NOT_FFT_IMAGE});
    // The zero frequency of a real image is a sum of real values, so an imaginary part there shows
    // that the values are not such a spectrum.
    cases.push_back({"imaginary value at the centre",
                     unmarkedCopy([&](OZO_Image&, double*, double* im) { im[centre] = 0.5; }), 20, 12, ST_NOT_FFT_IMAGE});
    cases.push_back({"zero everywhere", unmarkedCopy([&](OZO_Image& s, double*, double*) {
                         std::fill_n(reinterpret_cast<double*>(s.store->buffer), 2 * s.PixelCount(), 0.0);
                     }),
                     20, 12, ST_NOT_FFT_IMAGE});
    // Here the spectrum is sound and the destination is one row short of the recorded original
    // size.
    cases.push_back({"height differs", unmarkedCopy([](OZO_Image&, double*, double*) {}), 20, 11, ST_FFT_HEIGHT_DIFFERS});
    cases.push_back({"width differs", unmarkedCopy([](OZO_Image&, double*, double*) {}), 21, 12, ST_FFT_WIDTH_DIFFERS});
    // The destination is 40 wide like the recorded size, so the two agree; the refusal comes from
    // 40 being more than the spectrum's own 32.
    cases.push_back({"recorded width above the spectrum's", unmarkedCopy([](OZO_Image& s, double*, double*) { s.originalWidth = 40; }),
                     40, 12, ST_FFT_WIDTH_DIFFERS});
    cases.push_back({"recorded height above the spectrum's", unmarkedCopy([](OZO_Image& s, double*, double*) { s.originalHeight = 40; }),
                     20, 40, ST_FFT_HEIGHT_DIFFERS});
    // Its sides are powers of two and its recorded size fits the destination, which leaves the
    // type as the difference.
    auto complex = NewImage(W, H, IMG_COMPLEX);
    complex->originalWidth = 20;
    complex->originalHeight = 12;
    cases.push_back({"complex, not a spectrum", std::move(complex), 20, 12, ST_NOT_FFT_IMAGE});
    auto oblong = NewImage(24, 16, IMG_SPECTRUM);  // a file can hold one
    oblong->originalWidth = 20;
    oblong->originalHeight = 12;
    cases.push_back({"sides not powers of two", std::move(oblong), 20, 12, ST_NOT_FFT_IMAGE});
    for (Case& c : cases) {
        // Filled with 4.0, so a destination that was cleared or partly written before the refusal
        // would be noticed.
        auto destination = MakeImage<double>(IMG_DOUBLE, c.width, c.height, std::vector<double>(size_t(c.width) * c.height, 4.0));
        EXPECT_EQ(destination->InverseFft(c.spectrum.get()), c.status) << c.what;
        EXPECT_EQ(ElementsOf<double>(*destination), std::vector<double>(size_t(c.width) * c.height, 4.0)) << c.what;
        EXPECT_EQ(c.spectrum->store->PinCount(), 0);
    }
    // The last two checks take a missing spectrum, then a valid spectrum with a destination that
    // does not hold doubles.
    auto destination = NewImage(20, 12, IMG_DOUBLE);
    EXPECT_EQ(destination->InverseFft(nullptr), ST_NO_SOURCE);
    auto notDouble = NewImage(20, 12, IMG_FLOAT);
    EXPECT_EQ(notDouble->InverseFft(good.get()), ST_NOT_FOR_TYPE);
}

// Through a TIFF file: the original size and the marks come back, and so does the inverse, bit for bit;
// a file without the marks is read by the old rules.
TEST(InverseFft, ASpectrumKeptInATiffFileInvertsLikeTheOneInMemory) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("ozo_fft_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto spectrum = ForwardOf(*MakeImage<double>(IMG_DOUBLE, 60, 60, RandomValues(3600, 14)));
    const auto inMemory = ElementsOf<double>(*InverseOf(*spectrum));
    // Writes the spectrum with the given marks and reads it into a new image, so the two files
    // differ in their marks alone.
    auto readBack = [&](const std::string& name, SpectrumMarks marks) {
        {
            OZOio::OZO_TIFF file(spectrum->width, spectrum->height, IMG_SPECTRUM);
            file.originalWidth = spectrum->originalWidth;
            file.originalHeight = spectrum->originalHeight;
            file.spectrumMarks = marks;
            // The file object gets the pinned pixel pointer, so the pin is held until Write has
            // finished and released only then.
            file.SetPixelBuffer(spectrum->store->Pin());
            EXPECT_EQ(file.Write((dir / name).string()), 0);
            spectrum->store->Unpin();
        }
        OZOio::OZO_TIFF file;
        // The header comes first because the image that receives the pixels is created from the
        // size it gives.
        EXPECT_EQ(file.ReadHeader((dir / name).string(), 0), 0);
        EXPECT_EQ(file.format.typeCode, IMG_SPECTRUM);
        auto image = NewImage(file.width, file.height, IMG_SPECTRUM);
        file.SetPixelBuffer(image->store->Pin());
        EXPECT_EQ(file.ReadPixels((dir / name).string(), 0), 0);
        image->store->Unpin();
        // Reading the pixels fills only the buffer. The original size and the marks sit on the
        // file object and have to be carried over to the image by hand.
        image->originalWidth = file.originalWidth;
        image->originalHeight = file.originalHeight;
        image->spectrumMarks = file.spectrumMarks;
        return image;
    };
    auto marked = readBack("marked.tif", spectrum->spectrumMarks);
    EXPECT_EQ(marked->originalWidth, 60);
    EXPECT_EQ(marked->originalHeight, 60);
    EXPECT_EQ(marked->spectrumMarks, spectrum->spectrumMarks);
    EXPECT_EQ(ElementsOf<double>(*InverseOf(*marked)), inMemory);
    // 60 x 60 in 128 x 128: without the mark the old size rule swaps the quadrants.
    auto unmarked = readBack("unmarked.tif", SpectrumMarks{});
    EXPECT_EQ(unmarked->spectrumMarks, SpectrumMarks{});
    // The stored values are the same; only the missing mark changes the outcome. As 60 is below 64
    // both ways, the expected result is the full inverse cropped with its quadrants exchanged.
    EXPECT_EQ(ElementsOf<double>(*InverseOf(*unmarked)), Cropped(FullInverse(*spectrum), 128, 128, 60, 60, true));
    std::filesystem::remove_all(dir);
}

// The kernel as the kernel transform places it, R rows x C columns row by row: an odd-sized kernel
// here with its centre element on (0, 0) and wrapped around the edges; an even-sized one is first
// widened by the generator (tested with it), so its placement is asked of the kernel image.
std::vector<double> PlacedKernel(const OZO_Image& kernel, int C, int R) {
    // Starts from zeros, since the kernel covers only a small part of the array. The kernel must
    // not be larger than the array, or the wrapped indices below would go wrong.
    std::vector<double> placed(size_t(R) * C, 0.0);
    // KernelSpectrumInto takes rows before columns, the reverse of this function's C and R. What
    // it writes is used as the placed kernel, so for even sizes the tests check the transform but
    // not the placement.
    if (kernel.width % 2 == 0 || kernel.height % 2 == 0) {
        EXPECT_EQ(kernel.KernelSpectrumInto(R, C, placed.data()), 0);
        return placed;
    }
    const int w = kernel.width, h = kernel.height;
    // Only the two kernel types are told apart: float is widened, and anything else is read as
    // double.
    const auto values = kernel.TypeCode() == IMG_FLOAT ? Converted<double>(ElementsOf<float>(kernel)) : ElementsOf<double>(kernel);
    // For a width of 5 in 64 columns, kernel columns 0 to 4 go to 62, 63, 0, 1 and 2. Adding R or
    // C before the modulo keeps the index from going negative.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            placed[size_t((y - h / 2 + R) % R) * C + size_t((x - w / 2 + C) % C)] = values[size_t(y) * w + x];
    return placed;
}

// A repeatable kernel with values from -1 to 2, so both signs occur. Any type other than IMG_FLOAT
// gives a double kernel.
std::unique_ptr<OZO_Image> KernelOf(int type, int w, int h, unsigned seed) {
    const auto values = RandomValues(size_t(w) * h, seed, -1.0, 2.0);
    if (type == IMG_FLOAT) return MakeImage<float>(IMG_FLOAT, w, h, Converted<float>(values));
    return MakeImage<double>(IMG_DOUBLE, w, h, values);
}

// The reference only supplies the type and size the kernel's spectrum has to match, so a new image
// without a transform in it is enough.
std::unique_ptr<OZO_Image> KernelSpectrumOf(const OZO_Image& kernel, int W, int H) {
    auto reference = NewImage(W, H, IMG_SPECTRUM);
    auto spectrum = NewImage(W, H, IMG_SPECTRUM);
    EXPECT_EQ(spectrum->KernelFft(&kernel, reference.get()), 0) << kernel.width << "x" << kernel.height;
    return spectrum;
}

// The image type and size of a kernel, then the size of the spectrum made from it.
struct KernelCase {
    int type, w, h, W, H;
};

// An even side counts as the next odd one, and that must stay below the spectrum's side: 6 becomes
// 7 in 8, and 2 x 3 becomes 3 x 3 in 8 x 4.
const KernelCase kKernelCases[] = {
    {IMG_DOUBLE, 5, 5, 64, 64}, {IMG_DOUBLE, 3, 7, 16, 32}, {IMG_DOUBLE, 1, 1, 8, 4},
    {IMG_DOUBLE, 7, 3, 32, 8},  {IMG_FLOAT, 5, 3, 16, 16},  {IMG_DOUBLE, 4, 6, 16, 16},
    {IMG_FLOAT, 2, 3, 8, 4},    {IMG_DOUBLE, 6, 7, 8, 8},  // as wide and as high as the odd sizes allow
};

TEST(KernelFft, TheSpectrumIsTheDirectTransformOfTheKernelCentredOnTheOrigin) {
    for (const KernelCase& c : kKernelCases) {
        auto kernel = KernelOf(c.type, c.w, c.h, unsigned(c.w * 10 + c.h));
        auto spectrum = KernelSpectrumOf(*kernel, c.W, c.H);
        const auto placed = PlacedKernel(*kernel, c.W, c.H);
        std::vector<long double> work(placed.size());
        long double absSum = 0;
        for (int x = 0; x < c.W; ++x)
            for (int y = 0; y < c.H; ++y) {
                // Transposes the placed kernel, stored row by row, into the column-major order the
                // reference transform reads.
                work[size_t(x) * c.H + y] = placed[size_t(y) * c.W + x];
                absSum += std::fabs(placed[size_t(y) * c.W + x]);
            }
        const auto reference = dftref::NaiveDft(work, c.W, c.H);
        const Planes p = PlanesOf(*spectrum);
        double worst = 0;
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                // The same shift as for images: the zero frequency of a kernel's spectrum is also
                // at W/2, H/2. It is the kernel's spatial origin that lies in the corner.
                const int k1 = (x - c.W / 2 + c.W) % c.W, k2 = (y - c.H / 2 + c.H) % c.H;
                const auto& want = reference[size_t(k1) * c.H + k2];
                worst = std::max({worst, double(std::fabs(p.re[size_t(y) * c.W + x] - want.real())),
                                  double(std::fabs(p.im[size_t(y) * c.W + x] - want.imag()))});
            }
        EXPECT_LE(worst, 1e-12 * double(absSum)) << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
        // The recorded size is the odd one actually transformed: a width of 5 stays 5, and 4
        // becomes 5.
        EXPECT_EQ(spectrum->originalWidth, 2 * (c.w / 2) + 1);
        EXPECT_EQ(spectrum->originalHeight, 2 * (c.h / 2) + 1);
        EXPECT_EQ(spectrum->spectrumMarks, (SpectrumMarks{SpectrumLayout::Centred, SpectrumSource::Kernel}));
    }
}

// The inverse swaps a kernel spectrum back from the corners: the odd-sized kernel itself, whatever
// its size against the spectrum's.
TEST(KernelFft, AKernelSpectrumInvertsToTheOddSizedKernel) {
    for (const KernelCase& c : kKernelCases) {
        auto kernel = KernelOf(c.type, c.w, c.h, unsigned(c.w * 10 + c.h));
        auto spectrum = KernelSpectrumOf(*kernel, c.W, c.H);
        const auto placed = PlacedKernel(*kernel, c.W, c.H);
        // Uses the recorded size rather than the case's, because an even kernel comes back
        // widened.
        const int w = spectrum->originalWidth, h = spectrum->originalHeight;
        const auto back = ElementsOf<double>(*InverseOf(*spectrum));
        // Stops here on a wrong size, before the loops index into the result.
        ASSERT_EQ(back.size(), size_t(w) * h);
        // Reads the expected values back through the wrapped placement, so output pixel (w/2, h/2)
        // is compared with the array's origin. The tolerance is absolute, as kernel values are at
        // most about 2 in size.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_NEAR(back[size_t(y) * w + x], placed[size_t((y - h / 2 + c.H) % c.H) * c.W + size_t((x - w / 2 + c.W) % c.W)],
                            1e-13)
                    << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

// Filtering in the frequency domain: the product of an image's spectrum and a kernel's spectrum
// inverts to the image's work array circularly convolved with the placed kernel, cropped where the
// image lies.
TEST(KernelFft, TimesAnImageSpectrumItInvertsToTheCircularConvolution) {
    // An image size with the kernel to filter it by; the kernel's W and H repeat the spectrum size
    // expected for that image.
    struct Case {
        int w, h;  // the image; its spectrum's size follows
        KernelCase kernel;
    };
    const Case cases[] = {
        {16, 16, {IMG_DOUBLE, 3, 3, 16, 16}},  // the image fills the spectrum: no margins
        {32, 16, {IMG_FLOAT, 5, 3, 32, 16}},
        {10, 6, {IMG_DOUBLE, 5, 5, 32, 16}},  // framed by tapered margins
        {12, 5, {IMG_DOUBLE, 4, 2, 32, 16}},
    };
    for (const Case& c : cases) {
        const auto values = RandomValues(size_t(c.w) * c.h, unsigned(c.w + c.h), -50, 200);
        auto image = ForwardOf(*MakeImage<double>(IMG_DOUBLE, c.w, c.h, values));
        const int W = image->width, H = image->height;
        // The table's spectrum size is written by hand, so it is checked against the size chosen
        // for the image.
        ASSERT_EQ(W, c.kernel.W);
        ASSERT_EQ(H, c.kernel.H);
        auto kernel = KernelOf(c.kernel.type, c.kernel.w, c.kernel.h, unsigned(c.w * 3 + c.h));
        auto kernelSpectrum = NewImage(W, H, IMG_SPECTRUM);
        // The image's own spectrum is the reference, so the two spectra are sure to have the same
        // size and can be multiplied point by point.
        ASSERT_EQ(kernelSpectrum->KernelFft(kernel.get(), image.get()), 0);
        const Planes f = PlanesOf(*image), g = PlanesOf(*kernelSpectrum);
        std::vector<double> product(2 * size_t(W) * H);
        // Convolution in the image becomes a complex product at each frequency. Both spectra are
        // centred, so equal indices mean equal frequencies. The products are stored as two planes
        // again, real part first.
        for (size_t i = 0; i < f.re.size(); ++i) {
            const auto z = std::complex<double>(f.re[i], f.im[i]) * std::complex<double>(g.re[i], g.im[i]);
            product[i] = z.real();
            product[f.re.size() + i] = z.imag();
        }
        auto filtered = MakeImage<double>(IMG_SPECTRUM, W, H, product);
        filtered->originalWidth = c.w;
        filtered->originalHeight = c.h;
        // The product lies where the image lay, so it takes the image's marks and not the
        // kernel's. Left unmarked, the 10 x 6 case would be swapped, being below half of 32 x 16
        // both ways.
        filtered->spectrumMarks = image->spectrumMarks;
        const auto got = ElementsOf<double>(*InverseOf(*filtered));

        // The convolution runs over the framed work array, not the bare image, because the tapered
        // margins reach into the pixels near the image's edges.
        const auto work = WorkArray(values, c.w, c.h, W, H);
        const auto placed = PlacedKernel(*kernel, W, H);
        // The image's offset in the work array, needed to compare the cropped result with the
        // right part of the convolution.
        const int tx = W / 2 - c.w / 2, ty = H / 2 - c.h / 2;
        double worst = 0, largest = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // Sums over the complete array for one output pixel, with the kernel index
                // wrapping around the edges as it does in the frequency domain. The added W and H
                // keep the index from going negative.
                long double sum = 0;
                for (int u = 0; u < W; ++u)
                    for (int v = 0; v < H; ++v)
                        sum += work[size_t(u) * H + v] * placed[size_t((ty + y - v + H) % H) * W + size_t((tx + x - u + W) % W)];
                worst = std::max(worst, std::fabs(got[size_t(y) * c.w + x] - double(sum)));
                largest = std::max(largest, std::fabs(double(sum)));
            }
        // The bound follows the largest expected value, with 1 as the least scale.
        EXPECT_LE(worst, 1e-11 * std::max(largest, 1.0)) << c.w << "x" << c.h;
    }
}

TEST(KernelFft, RefusalsLeaveTheDestinationUntouched) {
    // Type and size of one of the three images taking part in a call.
    struct Image {
        int type, w, h;
    };
    struct Case {
        const char* what;
        Image kernel, reference, destination;
        int status;
    };
    // The valid kernel and spectrum that the cases start from, so a row differs from an accepted
    // call in what its text names.
    const Image kernel{IMG_DOUBLE, 5, 3}, spectrum{IMG_SPECTRUM, 16, 8};
    // The kernel is compared with the reference twice, first as given and then in its odd size. A
    // width of 17 fails the first comparison against 16; a width of 16 passes it but becomes 17
    // and fails the second, with another status.
    const Case cases[] = {
        {"double destination", kernel, spectrum, {IMG_DOUBLE, 16, 8}, ST_NOT_FOR_TYPE},
        {"8-bit destination", kernel, spectrum, {IMG_GREY8, 16, 8}, ST_NOT_FOR_TYPE},
        {"8-bit kernel", {IMG_GREY8, 5, 3}, spectrum, spectrum, ST_NOT_FOR_TYPE},
        {"complex kernel", {IMG_COMPLEX, 5, 3}, spectrum, spectrum, ST_NOT_FOR_TYPE},
        {"complex reference", kernel, {IMG_COMPLEX, 16, 8}, spectrum, ST_NOT_FFT_IMAGE},
        {"double reference", kernel, {IMG_DOUBLE, 16, 8}, spectrum, ST_NOT_FFT_IMAGE},
        {"reference not of powers of two", kernel, {IMG_SPECTRUM, 24, 8}, {IMG_SPECTRUM, 24, 8}, ST_NOT_FFT_IMAGE},
        {"reference narrower", {IMG_DOUBLE, 17, 3}, spectrum, spectrum, ST_ROTATED_WIDTH_DIFFERS},
        {"reference lower", {IMG_DOUBLE, 3, 9}, spectrum, spectrum, ST_ROTATED_HEIGHT_DIFFERS},
        {"destination wider", kernel, spectrum, {IMG_SPECTRUM, 32, 8}, ST_WIDTH_DIFFERS},
        {"destination lower", kernel, spectrum, {IMG_SPECTRUM, 16, 4}, ST_HEIGHT_DIFFERS},
        {"odd width reaches the reference's", {IMG_DOUBLE, 16, 3}, spectrum, spectrum, ST_SEPARABLE_KERNEL_TOO_WIDE},
        {"odd height above the reference's", {IMG_FLOAT, 3, 8}, spectrum, spectrum, ST_SEPARABLE_KERNEL_TOO_HIGH},
    };
    for (const Case& c : cases) {
        auto k = NewImage(c.kernel.w, c.kernel.h, c.kernel.type);
        auto r = NewImage(c.reference.w, c.reference.h, c.reference.type);
        auto d = NewImage(c.destination.w, c.destination.h, c.destination.type);
        // The first destination only tells how many bytes its type and size need. It is then
        // replaced by one holding a known byte pattern, so any write before a refusal shows.
        std::vector<uint8_t> before(size_t(d->store->byteSize));
        for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(i * 7 + 1);
        d = MakeImage<uint8_t>(c.destination.type, c.destination.w, c.destination.h, before);
        // A successful call records the odd kernel size here, so these values must survive a
        // refused one.
        d->originalWidth = 3;
        d->originalHeight = 2;
        EXPECT_EQ(d->KernelFft(k.get(), r.get()), c.status) << c.what;
        EXPECT_EQ(ElementsOf<uint8_t>(*d), before) << c.what;
        EXPECT_EQ(d->originalWidth, 3) << c.what;
        EXPECT_EQ(d->originalHeight, 2) << c.what;
        EXPECT_EQ(d->spectrumMarks, SpectrumMarks{}) << c.what;
        EXPECT_EQ(d->store->PinCount(), 0) << c.what;
        EXPECT_EQ(k->store->PinCount(), 0) << c.what;
    }
    // A valid set of three, from which one argument at a time is left out.
    auto k = KernelOf(IMG_DOUBLE, 3, 3, 1);
    auto r = NewImage(16, 8, IMG_SPECTRUM);
    auto d = NewImage(16, 8, IMG_SPECTRUM);
    EXPECT_EQ(d->KernelFft(nullptr, r.get()), ST_NO_SOURCE);
    EXPECT_EQ(d->KernelFft(k.get(), nullptr), ST_NO_SOURCE);
    // The reference's pixels are never read: it may be the destination itself.
    EXPECT_EQ(d->KernelFft(k.get(), d.get()), 0);
    // Using the destination as its own reference must give the same values as using a separate
    // image.
    EXPECT_EQ(PlanesOf(*d).re, PlanesOf(*KernelSpectrumOf(*k, 16, 8)).re);
    // A complex destination of type 8 takes a kernel spectrum too.
    auto complexDestination = NewImage(16, 8, IMG_COMPLEX);
    EXPECT_EQ(complexDestination->KernelFft(k.get(), r.get()), 0);
    EXPECT_EQ(ElementsOf<double>(*complexDestination), ElementsOf<double>(*d));
}

TEST(KernelFft, AKernelWhosePixelsAreLostGives210AndReleasesBothStores) {
    auto kernel = KernelOf(IMG_DOUBLE, 3, 3, 2);
    auto reference = NewImage(16, 8, IMG_SPECTRUM);
    // 16 x 8 pixels with two planes make 256 values, preset so that a partial write can be seen.
    auto destination = MakeImage<double>(IMG_SPECTRUM, 16, 8, std::vector<double>(256, 4.0));
    ozotest::LoseThePixels(*kernel);
    EXPECT_EQ(destination->KernelFft(kernel.get(), reference.get()), ST_CACHE_RESTORE_FAILED);
    // The kernel's pixels are found missing only after the checks have passed, and even then
    // neither the destination's pixels nor its marks may have changed.
    EXPECT_EQ(ElementsOf<double>(*destination), std::vector<double>(256, 4.0));
    EXPECT_EQ(destination->spectrumMarks, SpectrumMarks{});
    EXPECT_EQ(destination->store->PinCount(), 0);
    EXPECT_EQ(kernel->store->PinCount(), 0);
}

}  // namespace
