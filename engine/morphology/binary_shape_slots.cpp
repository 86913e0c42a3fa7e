// Hole filling, outlines, skeletons, pruning, edge probes and reconstruction by dilation.
#include "engine/images.h"
#include "engine/morphology/edge_probe.h"
#include "engine/morphology/holes_outline.h"
#include "engine/morphology/reconstruct.h"
#include "engine/morphology/skeleton.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

using Binary = PixelType<IMG_BINARY>;

// A binary slot whose kernel reads the source's bytes and writes the destination's.
template <class Kernel>
int BinaryPair(OZO_Image& destination, const OZO_Image* source, int memoryStatus, Kernel&& kernel) {
    // Pins are numbered destination first, then the images passed last, so index 1 is the source.
    return RunSlotBody(
        destination, memoryStatus,
        [&](const PinnedImages& pins) {
            // The hole filler's lambda returns nothing while the other kernels return a status;
            // StatusOfCall lets both kinds pass through this one body.
            return StatusOfCall([&] { return kernel(pins.Pixels<const uint8_t>(1), pins.Pixels<uint8_t>(0)); });
        },
        source);
}

int FillHoles(OZO_Image& destination, const OZO_Image* source, int connectivity) {
    const int height = destination.height, width = destination.width;
    return BinaryPair(destination, source, ST_NO_MEMORY_BYTE_POINTERS, [&](const uint8_t* in, uint8_t* out) {
        FillHolesKernel(in, out, height, width, connectivity, [&](const uint8_t* s, uint8_t* d, int64_t n) {
            // The kernel gets its inversion step as a callback, so the destination's own
            // ComplementBuffer does it. The cast is unchecked and needs destination to be an
            // OZO_ImageB.
            static_cast<OZO_ImageB&>(destination).ComplementBuffer(s, d, n);
        });
    });
}

// The edge probes read only the source's size; only the destination is pinned.
int EdgeProbe(OZO_Image& destination, const OZO_Image* source, int kind) {
    // Checked by hand because RunPinnedWork below is given the destination alone and so cannot
    // compare it with the source.
    if (const int status = CheckSize(destination, source)) return status;
    return RunPinnedWork(
        destination, ST_NO_MEMORY_BYTES,
        [&](const PinnedImages& pins) {
            // The kind comes from the four slots further down: 0 for top, 1 for bottom, 2 for left
            // and 3 for right.
            EdgeProbeKernel(kind, pins.Pixels<uint8_t>(0), destination.height, destination.width);
            return 0;
        },
        {&destination});
}

}  // namespace

int OZO_Image::FloodFill4(const OZO_Image* source) {
    return DispatchSlot<slot::FloodFill4>(*this, [&](auto) { return FillHoles(*this, source, 4); });
}

int OZO_Image::FillHoles8(const OZO_Image* source) {
    return DispatchSlot<slot::FillHoles8>(*this, [&](auto) { return FillHoles(*this, source, 8); });
}

int OZO_Image::Outline(const OZO_Image* source) {
    return DispatchSlot<slot::Outline>(*this, [&](auto) {
        // The height and width are the destination's and describe both buffers, so the kernel
        // relies on a source of the same size.
        return BinaryPair(*this, source, ST_NO_MEMORY_BYTES,
                          [&](const uint8_t* in, uint8_t* out) { return OutlineKernel(in, height, width, out); });
    });
}

int OZO_Image::Skeletonize(const OZO_Image* source) {
    return DispatchSlot<slot::Skeletonize>(*this, [&](auto) {
        return BinaryPair(*this, source, ST_NO_MEMORY_BYTES,
                          [&](const uint8_t* in, uint8_t* out) { return ThinToSkeleton(in, height, width, out); });
    });
}

int OZO_Image::Prune(const OZO_Image* source) {
    return DispatchSlot<slot::Prune>(*this, [&](auto) {
        return BinaryPair(*this, source, ST_NO_MEMORY_BYTES,
                          [&](const uint8_t* in, uint8_t* out) { return PruneKernel(in, height, width, out); });
    });
}

// Differs from Prune only in the kernel it runs; pinning and memory status are the same.
int OZO_Image::PruneNonClosed(const OZO_Image* source) {
    return DispatchSlot<slot::PruneNonClosed>(*this, [&](auto) {
        return BinaryPair(*this, source, ST_NO_MEMORY_BYTES, [&](const uint8_t* in, uint8_t* out) {
            return PruneNonClosedKernel(in, height, width, out);
        });
    });
}

int OZO_Image::MakeTopEdgeProbe(const OZO_Image* source) {
    return DispatchSlot<slot::MakeTopEdgeProbe>(*this, [&](auto) { return EdgeProbe(*this, source, 0); });
}

int OZO_Image::MakeBottomEdgeProbe(const OZO_Image* source) {
    return DispatchSlot<slot::MakeBottomEdgeProbe>(*this, [&](auto) { return EdgeProbe(*this, source, 1); });
}

int OZO_Image::MakeLeftEdgeProbe(const OZO_Image* source) {
    return DispatchSlot<slot::MakeLeftEdgeProbe>(*this, [&](auto) { return EdgeProbe(*this, source, 2); });
}

int OZO_Image::MakeRightEdgeProbe(const OZO_Image* source) {
    return DispatchSlot<slot::MakeRightEdgeProbe>(*this, [&](auto) { return EdgeProbe(*this, source, 3); });
}

int OZO_Image1::ReconstructBuffer(const uint8_t* mask, int height, int width, const uint8_t* marker,
                                  uint8_t* output) {
    return ReconstructKernel(mask, height, width, marker, output);
}

// Takes the same parameters as the OZO_Image1 version, because Reconstruct makes one call through
// OZO_Image1 for grey and binary images alike. Keep the two signatures matched.
int OZO_ImageB::ReconstructBuffer(const uint8_t* mask, int height, int width, const uint8_t* marker,
                                  uint8_t* output) {
    return ReconstructBinaryKernel(mask, height, width, marker, output);
}

int OZO_Image::Reconstruct(const OZO_Image* mask, const OZO_Image* marker) {
    return DispatchSlot<slot::Reconstruct>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        // The order of the last two arguments fixes the pin numbers: mask is 1 and marker is 2.
        // Swapping them here without swapping the reads below would exchange their roles.
        return RunSlotBody(
            *this, ST_NO_MEMORY_RECONSTRUCTION,
            [&](const PinnedImages& pins) {
                int worst = 0;
                for (int p = 0; p < P::planes; ++p) {
                    // Pins are taken as bytes whatever the pixel type; PlaneOf turns them into a
                    // view of plane p with elements of type T. Each plane of the result is built
                    // only from the same plane of mask and marker.
                    const PlaneView<T> out = PlaneOf<T>(*this, pins.Pixels<uint8_t>(0), p);
                    const PlaneView<T> g = PlaneOf<T>(*mask, pins.Pixels<uint8_t>(1), p);
                    const PlaneView<T> f = PlaneOf<T>(*marker, pins.Pixels<uint8_t>(2), p);
                    int status;
                    // The choice is made at compile time because ReconstructBuffer takes uint8_t
                    // pointers, which planes of wider elements could not supply. Grey and binary
                    // images share this branch, and ReconstructBuffer settles which kernel runs;
                    // the other types call the template directly.
                    if constexpr (P::binary || P::code == IMG_GREY8) {
                        status = static_cast<OZO_Image1&>(*this).ReconstructBuffer(g.data, height, width, f.data,
                                                                                    out.data);
                    } else {
                        status = ReconstructKernel<T>(g.data, height, width, f.data, out.data);
                    }
                    // Statuses are folded together rather than overwritten, so that a failure in
                    // the first colour plane is not lost when a later plane returns 0. Folding
                    // before the break also keeps the failure that ends a complex pair.
                    worst = WorstStatus(worst, status);
                    // Colour planes all run; the imaginary plane only after the real one succeeded.
                    if (status != 0 && P::visit == PlaneVisit::ComplexPair) break;
                }
                return worst;
            },
            mask, marker);
    });
}

}  // namespace OZOengine
