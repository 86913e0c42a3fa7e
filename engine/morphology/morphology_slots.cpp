// Grey and binary dilation, erosion, opening and closing: with a kernel image of element values, with
// a flat binary mask, and with the elementary 3 x 3 square and cross. Colour images run plane by plane
// (largest status); complex images run the imaginary plane only after the real plane succeeded; the
// second step of an opening or closing runs only after the first succeeded.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/core/buffer_status.h"
#include "engine/filters/rank_extreme.h"
#include "engine/filters/rank_filter.h"
#include "engine/images.h"
#include "engine/morphology/binary_morphology.h"
#include "engine/morphology/grey_morphology.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

enum class Op { Dilate, Erode, Open, Close };

// step(out, in, plane, dilate) answering a status; `in` may be `out`.
template <class T>
using Step = std::function<int(PlaneView<T>, const T*, int, bool)>;

// One or two steps over the planes of a pinned pair; the second step runs destination onto itself.
// Colour planes each run first then second; complex images run first real, first imaginary, second
// real, second imaginary, each after success of the one before.
template <class P>
int RunSteps(const PinnedImages& pins, const OZO_BasicImage& destination, const OZO_BasicImage& source, Op op,
             const Step<typename P::element_type>& step) {
    using T = typename P::element_type;
    auto out = [&](int p) { return PlaneOf<T>(destination, pins.Pixels<uint8_t>(0), p); };
    auto in = [&](int p) { return PlaneOf<T>(source, pins.Pixels<uint8_t>(1), p).data; };
    const bool firstDilates = op == Op::Dilate || op == Op::Close;
    const bool twoSteps = op == Op::Open || op == Op::Close;
    if constexpr (P::visit == PlaneVisit::ComplexPair) {
        for (int p = 0; p < P::planes; ++p)
            if (const int s = step(out(p), in(p), p, firstDilates)) return s;
        if (twoSteps)
            for (int p = 0; p < P::planes; ++p)
                if (const int s = step(out(p), out(p).data, p, !firstDilates)) return s;
        return 0;
    } else {
        int worst = 0;
        for (int p = 0; p < P::planes; ++p) {
            int s = step(out(p), in(p), p, firstDilates);
            if (s == 0 && twoSteps) s = step(out(p), out(p).data, p, !firstDilates);
            worst = WorstStatus(worst, s);
        }
        return worst;
    }
}

// Slots 107 to 110: the kernel image's pixels are the element values and every cell takes part; the
// kernel image is laid unreflected in both steps. 8-bit and binary images go through their buffer
// dilation and erosion.
template <class Slot>
int SymKernel(OZO_Image& destination, const OZO_Image* source, const OZO_Image* kernel, Op op) {
    return DispatchSlot<Slot>(destination, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CompareGeometry(&destination, source)) return status;
        if (kernel == nullptr) return ST_NO_SOURCE;
        if (kernel->TypeCode() != destination.TypeCode()) return ST_TYPE_DIFFERS;
        const int kh = kernel->height, kw = kernel->width;
        return RunPinnedWork(
            destination, BufferMemoryStatus<T>(),
            [&](const PinnedImages& pins) {
                const Step<T> step = [&](PlaneView<T> out, const T* in, int p, bool dilate) -> int {
                    const T* values = PlaneOf<T>(*kernel, pins.Pixels<uint8_t>(2), p).data;
                    int status = 0;
                    if constexpr (std::is_same_v<T, uint8_t> && P::planes == 1) {
                        auto& bytes = static_cast<OZO_Image1&>(destination);
                        status = dilate ? bytes.DilateBuffer(in, out.height, out.width, out.data, values, kh, kw)
                                        : bytes.ErodeBuffer(in, out.height, out.width, out.data, values, kh, kw);
                    } else {
                        status = dilate ? GreyDilateRectKernel(in, out.height, out.width, out.data, values, kh, kw)
                                        : GreyErodeRectKernel(in, out.height, out.width, out.data, values, kh, kw);
                    }
                    return status;
                };
                return RunSteps<P>(pins, destination, *source, op, step);
            },
            {&destination, source, kernel});
    });
}

// Slots 111 to 114: the set pixels of a binary mask image, no values. Masks that are row-column convex
// take the rank filter's path (its maximum and minimum by running extremes), others the offset path;
// the maximum step always runs over the point-reflected mask and the minimum step over the mask
// itself, so opening and closing are exact.
template <class Slot>
int FlatMask(OZO_Image& destination, const OZO_Image* source, const OZO_Image* mask, Op op) {
    return DispatchSlot<Slot>(destination, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CompareGeometry(&destination, source)) return status;
        if (mask == nullptr) return ST_NO_SOURCE;
        if (mask->TypeCode() != IMG_BINARY) return ST_MASK_NOT_BINARY;
        const bool rank = mask->IsRowColumnConvex();
        const int kh = mask->height, kw = mask->width;
        std::vector<uint8_t> cells;
        if (const int status = GuardedStatus(
                [&] {
                    const PinnedImages pins({mask});
                    const uint8_t* bytes = pins.Pixels<uint8_t>(0);
                    cells.assign(bytes, bytes + int64_t(kh) * kw);
                    return 0;
                },
                ST_NO_MEMORY_BYTES))
            return status;
        for (uint8_t& c : cells) c = c != 0 ? 1 : 0;
        const bool empty = std::find(cells.begin(), cells.end(), uint8_t(1)) == cells.end();
        const std::vector<uint8_t> reflected = PointReflectedMask(cells.data(), kh, kw);
        return RunPinnedWork(
            destination, BufferMemoryStatus<T>(),
            [&](const PinnedImages& pins) {
                const std::vector<T> zeros(cells.size(), T(0));
                const Step<T> step = [&](PlaneView<T> out, const T* in, int, bool dilate) -> int {
                    if (!rank)
                        return dilate ? GreyDilateKernel(in, out.height, out.width, out.data, zeros.data(), cells.data(), kh, kw)
                                      : GreyErodeKernel(in, out.height, out.width, out.data, zeros.data(), cells.data(), kh, kw);
                    if (empty) {
                        // The empty maximum is the type's lowest value, the empty minimum its highest.
                        std::fill(out.data, out.data + int64_t(out.height) * out.width,
                                  dilate ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max());
                        return 0;
                    }
                    return RankExtremeKernel(in, out.height, out.width, out.data,
                                             dilate ? reflected.data() : cells.data(), kh, kw, dilate ? 0 : 1);
                };
                return RunSteps<P>(pins, destination, *source, op, step);
            },
            {&destination, source});
    });
}

// Slots 115 to 122: the 3 x 3 square or cross; binary images take the binary kernels.
template <class Slot>
int Elementary(OZO_Image& destination, const OZO_Image* source, int connectivity, Op op) {
    return DispatchSlot<Slot>(destination, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        const std::vector<uint8_t> mask = Elementary3x3(connectivity);
        const std::vector<T> zeros(9, T(0));
        return RunSlotBody(
            destination, BufferMemoryStatus<T>(),
            [&](const PinnedImages& pins) {
                const Step<T> step = [&](PlaneView<T> out, const T* in, int, bool dilate) -> int {
                    if constexpr (P::binary) {
                        return dilate ? BinaryDilateKernel(in, out.height, out.width, out.data, mask.data(), 3, 3)
                                      : BinaryErodeKernel(in, out.height, out.width, out.data, mask.data(), 3, 3);
                    }
                    return dilate ? GreyDilateKernel(in, out.height, out.width, out.data, zeros.data(), mask.data(), 3, 3)
                                  : GreyErodeKernel(in, out.height, out.width, out.data, zeros.data(), mask.data(), 3, 3);
                };
                return RunSteps<P>(pins, destination, *source, op, step);
            },
            source);
    });
}

}  // namespace

int OZO_Image::DilateSymKernel(const OZO_Image* source, const OZO_Image* kernel) {
    return SymKernel<slot::DilateSymKernel>(*this, source, kernel, Op::Dilate);
}
int OZO_Image::ErodeSymKernel(const OZO_Image* source, const OZO_Image* kernel) {
    return SymKernel<slot::ErodeSymKernel>(*this, source, kernel, Op::Erode);
}
int OZO_Image::OpenSymKernel(const OZO_Image* source, const OZO_Image* kernel) {
    return SymKernel<slot::OpenSymKernel>(*this, source, kernel, Op::Open);
}
int OZO_Image::CloseSymKernel(const OZO_Image* source, const OZO_Image* kernel) {
    return SymKernel<slot::CloseSymKernel>(*this, source, kernel, Op::Close);
}
int OZO_Image::DilateFlatMask(const OZO_Image* source, const OZO_Image* mask) {
    return FlatMask<slot::DilateFlatMask>(*this, source, mask, Op::Dilate);
}
int OZO_Image::ErodeFlatMask(const OZO_Image* source, const OZO_Image* mask) {
    return FlatMask<slot::ErodeFlatMask>(*this, source, mask, Op::Erode);
}
int OZO_Image::OpenFlatMask(const OZO_Image* source, const OZO_Image* mask) {
    return FlatMask<slot::OpenFlatMask>(*this, source, mask, Op::Open);
}
int OZO_Image::CloseFlatMask(const OZO_Image* source, const OZO_Image* mask) {
    return FlatMask<slot::CloseFlatMask>(*this, source, mask, Op::Close);
}
int OZO_Image::DilateElem8(const OZO_Image* source) { return Elementary<slot::DilateElem8>(*this, source, 8, Op::Dilate); }
int OZO_Image::DilateElem4(const OZO_Image* source) { return Elementary<slot::DilateElem4>(*this, source, 1, Op::Dilate); }
int OZO_Image::ErodeElem8(const OZO_Image* source) { return Elementary<slot::ErodeElem8>(*this, source, 8, Op::Erode); }
int OZO_Image::ErodeElem4(const OZO_Image* source) { return Elementary<slot::ErodeElem4>(*this, source, 1, Op::Erode); }
int OZO_Image::OpenElem8(const OZO_Image* source) { return Elementary<slot::OpenElem8>(*this, source, 8, Op::Open); }
int OZO_Image::OpenElem4(const OZO_Image* source) { return Elementary<slot::OpenElem4>(*this, source, 1, Op::Open); }
int OZO_Image::CloseElem8(const OZO_Image* source) { return Elementary<slot::CloseElem8>(*this, source, 8, Op::Close); }
int OZO_Image::CloseElem4(const OZO_Image* source) { return Elementary<slot::CloseElem4>(*this, source, 1, Op::Close); }

}  // namespace OZOengine
