// Automatic crop rectangle and crop mask; both are called on the source image.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/images.h"
#include "engine/slot_body.h"
#include "engine/segmentation/crop_rectangle.h"

namespace OZOengine {

namespace {

// Intersection of two rectangles, unsigned.
void Intersect(CropBounds& into, const CropBounds& other) {
    into.firstRow = std::max(into.firstRow, other.firstRow);
    into.lastRow = std::min(into.lastRow, other.lastRow);
    into.firstColumn = std::max(into.firstColumn, other.firstColumn);
    into.lastColumn = std::min(into.lastColumn, other.lastColumn);
}

template <class T>
int KernelInto(const T* plane, int h, int w, CropBounds& b) {
    return FindCropRectangleKernel(plane, h, w, &b.firstRow, &b.lastRow, &b.firstColumn, &b.lastColumn);
}

// The rectangle of every plane the class reads (RGB: intersection of the three colour planes,
// complex: of the two parts), under the source's pin.
template <class P>
int PlanesRectangle(const OZO_BasicImage& image, CropBounds& b) {
    using T = typename P::element_type;
    const int h = image.height, w = image.width;
    const int64_t n = image.PixelCount();
    PinnedImages pin{&image};
    const T* pixels = pin.Pixels<const T>(0);
    if (int s = KernelInto(pixels, h, w, b)) return s;
    if constexpr (P::visit != PlaneVisit::Single) {
        for (int p = 1; p < P::planes; ++p) {
            CropBounds local = b;
            if (int s = KernelInto(pixels + p * n, h, w, local)) return s;
            Intersect(b, local);
        }
    }
    return 0;
}

// Runs the work under its pins; a pin that fails is the answer, and work memory that cannot be had is 408.
template <class Work>
int Guarded(Work&& work) {
    return GuardedStatus(std::forward<Work>(work), ST_NO_MEMORY);
}

// Filtered image of the 16-bit refinement, under the source's pin only while it is read.
int RefinementImage(const OZO_BasicImage& image, std::vector<uint16_t>& e) {
    PinnedImages pin{&image};
    e.resize(size_t(image.PixelCount()));
    return CropRefinementImage16(pin.Pixels<const uint16_t>(0), image.height, image.width, e.data());
}

}  // namespace

int OZO_Image::FindCropRectangle(uint32_t* firstRow, uint32_t* lastRow, uint32_t* firstColumn, uint32_t* lastColumn) {
    return DispatchSlot<slot::FindCropRectangle>(*this, [&](auto type) -> int {
        using P = decltype(type);
        CropBounds b{*firstRow, *lastRow, *firstColumn, *lastColumn};
        auto answer = [&](int status) {
            *firstRow = b.firstRow;
            *lastRow = b.lastRow;
            *firstColumn = b.firstColumn;
            *lastColumn = b.lastColumn;
            return status;
        };
        return answer(Guarded([&]() -> int {
            if (int s = PlanesRectangle<P>(*this, b)) return s;
            if constexpr (std::is_same_v<typename P::element_type, uint16_t>) {
                std::vector<uint16_t> e;
                if (int s = RefinementImage(*this, e)) return s;
                return RefineCropRectangleOnMedian(e.data(), height, width, b);
            }
            return 0;
        }));
    });
}

int OZO_Image::MakeCropMask(OZO_Image* mask) {
    return DispatchSlot<slot::MakeCropMask>(*this, [&](auto type) -> int {
        using P = decltype(type);
        if (const int status = CheckSize(*this, mask)) return status;
        if (mask->TypeCode() != IMG_BINARY) return ST_MASK_NOT_BINARY;
        // The work plane's type: RGB is judged on its luminance bytes, complex on its magnitude.
        using W = std::conditional_t<P::visit == PlaneVisit::EachPlane, uint8_t,
                                     std::conditional_t<P::visit == PlaneVisit::ComplexPair, double,
                                                        typename P::element_type>>;
        const int h = height, w = width;
        const int64_t n = PixelCount();
        CropBounds b;
        std::vector<W> m;
        const int status = Guarded([&]() -> int {
            m.resize(size_t(n));
            if constexpr (P::visit == PlaneVisit::Single) {
                PinnedImages pin{this};
                const W* plane = pin.Pixels<const W>(0);
                if (int s = KernelInto(plane, h, w, b)) return s;
                return CropMedian(plane, h, w, m.data());
            } else {
                std::vector<W> plane(static_cast<size_t>(n));
                ComputeLuminance(plane.data());
                if (int s = KernelInto(plane.data(), h, w, b)) return s;
                return CropMedian(plane.data(), h, w, m.data());
            }
        });
        if (status) return status;
        return RunPinnedWork(
            *mask, ST_NO_MEMORY,
            [&](const PinnedImages& pins) { return CropMaskFromMedian(m.data(), h, w, b, pins.Pixels<uint8_t>(0)); },
            {mask});
    });
}

}  // namespace OZOengine
