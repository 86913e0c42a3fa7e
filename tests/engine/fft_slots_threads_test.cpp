// The forward, kernel and inverse FFT of images split their work among threads; one thread gives the
// same bits.
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

// Pushes fixed pseudo-random images through the transforms under a given thread limit and hands
// back both the spectrum and the inverse, so that two runs can be compared. One helper takes a
// grey image through ForwardFft and InverseFft, the other a small kernel through KernelFft and
// InverseFft. Each test calls its helper with a limit of 1 and then of 64. The generators are
// seeded with constants inside the helpers, so both runs start from the same input. The
// comparisons have no tolerance: a sum added in another order can already fail them.
std::vector<double> ForwardAndInverse(int threads, std::vector<double>* spectrumOut) {
    ozo::ScopedThreadLimit limit(threads);
    const int w = 300, h = 170;
    std::mt19937 random(5);
    std::vector<uint16_t> values(size_t(w) * h);
    for (auto& v : values) v = uint16_t(random() % 65536);
    auto source = ozotest::MakeImage<uint16_t>(IMG_GREY16, w, h, values);
    // The spectrum is larger than the 300 x 170 image both ways, while the inverse below goes back
    // to the image's own size.
    std::unique_ptr<OZO_Image> spectrum(CreateImageOfType(512, 256, IMG_SPECTRUM));
    EXPECT_EQ(spectrum->ForwardFft(source.get()), 0);
    *spectrumOut = ozotest::ElementsOf<double>(*spectrum);
    std::unique_ptr<OZO_Image> back(CreateImageOfType(w, h, IMG_DOUBLE));
    EXPECT_EQ(back->InverseFft(spectrum.get()), 0);
    return ozotest::ElementsOf<double>(*back);
}

TEST(FftSlotsThreads, OneThreadAndAllThreadsGiveTheSameBits) {
    std::vector<double> serialSpectrum, parallelSpectrum;
    const auto serial = ForwardAndInverse(1, &serialSpectrum);
    const auto parallel = ForwardAndInverse(64, &parallelSpectrum);
    EXPECT_EQ(serialSpectrum, parallelSpectrum);
    EXPECT_EQ(serial, parallel);
}

// The kernel spectrum of a 9 x 6 kernel at 512 x 256, and its inverse.
std::vector<double> KernelAndInverse(int threads, std::vector<double>* spectrumOut) {
    ozo::ScopedThreadLimit limit(threads);
    std::mt19937 random(6);
    std::vector<double> values(9 * 6);
    // The remainder 0 to 999 becomes -0.25 to 0.75, so the kernel has weights of both signs.
    for (auto& v : values) v = double(random() % 1000) / 999.0 - 0.25;
    auto kernel = ozotest::MakeImage<double>(IMG_DOUBLE, 9, 6, values);
    std::unique_ptr<OZO_Image> reference(CreateImageOfType(512, 256, IMG_SPECTRUM));
    std::unique_ptr<OZO_Image> spectrum(CreateImageOfType(512, 256, IMG_SPECTRUM));
    EXPECT_EQ(spectrum->KernelFft(kernel.get(), reference.get()), 0);
    *spectrumOut = ozotest::ElementsOf<double>(*spectrum);
    std::unique_ptr<OZO_Image> back(CreateImageOfType(9, 7, IMG_DOUBLE));
    EXPECT_EQ(back->InverseFft(spectrum.get()), 0);
    return ozotest::ElementsOf<double>(*back);
}

TEST(FftSlotsThreads, TheKernelTransformGivesTheSameBitsOnOneThreadAndOnAll) {
    std::vector<double> serialSpectrum, parallelSpectrum;
    const auto serial = KernelAndInverse(1, &serialSpectrum);
    const auto parallel = KernelAndInverse(64, &parallelSpectrum);
    EXPECT_EQ(serialSpectrum, parallelSpectrum);
    EXPECT_EQ(serial, parallel);
}

}  // namespace
