#pragma once
// The one shape of a slot body that writes pixels:
//   1. each source is checked against the destination in argument order (700 missing, 702 width,
//      712 height, 728 type) and the slot returns at once, untouched;
//   2. the destination is pinned, then the sources;
//   3. the kernel runs on plane views, once per plane (colour: every plane; complex: the real, then
//      the imaginary plane) or once on all planes, and the worst status of the planes wins;
//   4. the destination's derived caches are dropped once the kernel ran, before the unpin;
//   5. every store is unpinned on every path;
//   6. a status raised under the work (a pin that fails, a slot asked for a value) becomes the answer,
//      std::bad_alloc the slot's memory code.
#include <array>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/basic_image.h"
#include "engine/core/engine_buffers.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/plane_view.h"
#include "engine/image_pins.h"

namespace OZOengine {

// The answer of a kernel that may say nothing (void: success).
template <class Call>
int StatusOfCall(Call&& call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return 0;
    } else {
        return int(call());
    }
}

// The worst of two statuses: any failure beats success, the higher code beats the lower.
constexpr int WorstStatus(int a, int b) {
    if (a == 0 || b == 0) return a == 0 ? b : a;
    return a > b ? a : b;
}

// Plane p of an image's pinned pixels, as elements of T.
template <class T>
PlaneView<T> PlaneOf(const OZO_BasicImage& image, uint8_t* pixels, int p) {
    T* first = reinterpret_cast<T*>(pixels) + int64_t(p) * image.PixelCount();
    return {first, image.width, image.height, image.width};
}

// Steps 2 and 4 to 6 around work(pins), which answers a status: the images (destination first)
// are pinned, the work runs, the destination's caches go once it ran, before the unpin, and a pin
// that fails or std::bad_alloc (as memoryStatus) becomes the answer (GuardedStatus). The body of every slot whose
// checks are its own (sizes that differ by design, sources of another type).
template <class Work>
int RunPinnedWork(OZO_BasicImage& destination, int memoryStatus, Work&& work,
                  std::initializer_list<const OZO_BasicImage*> images) {
    return GuardedStatus(
        [&] {
            PinnedImages pins(images);
            // Whatever the work wrote, what was derived from the old pixels goes before the stores are
            // let go, so nobody sees new pixels with old extremes.
            struct DropCaches {
                OZO_BasicImage& image;
                ~DropCaches() { image.PixelsChanged(); }
            } drop{destination};
            return work(pins);
        },
        memoryStatus);
}

// Steps 1 to 6: the sources' checks, then RunPinnedWork.
template <class Work, class... Sources>
int RunSlotBody(OZO_BasicImage& destination, int memoryStatus, Work&& work, const Sources*... sources) {
    int status = 0;
    ((status = status ? status : CompareGeometry(&destination, sources)), ...);
    if (status) return status;
    return RunPinnedWork(destination, memoryStatus, std::forward<Work>(work), {&destination, sources...});
}

// A slot of type P whose kernel runs once per plane: kernel(PlaneView<T> out, ConstPlaneView<T> in...)
// answering int or nothing. The sources have the destination's type.
template <class P, class Kernel, class... Sources>
int RunPlaneSlot(OZO_BasicImage& destination, Kernel&& kernel, const Sources*... sources) {
    using T = typename P::element_type;
    const OZO_BasicImage* images[] = {&destination, sources...};
    return RunSlotBody(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) {
            return [&]<size_t... I>(std::index_sequence<I...>) {
                int worst = 0;
                for (int p = 0; p < P::planes; ++p) {
                    const PlaneView<T> out = PlaneOf<T>(destination, pins.Pixels<uint8_t>(0), p);
                    worst = WorstStatus(worst, StatusOfCall([&] {
                        return kernel(out, ConstPlaneView<T>(PlaneOf<T>(*images[I + 1], pins.Pixels<uint8_t>(I + 1), p))...);
                    }));
                }
                return worst;
            }(std::index_sequence_for<Sources...>{});
        },
        sources...);
}

// Pins the destination then the source (then held, an image the work keeps from being swapped out),
// runs kernel(out, in) on each plane in order (the first failing plane ends the work) and drops the
// destination's caches once anything may have been written. The caller has made every check
// already: the sizes may differ (geometry, resampling).
template <class P, class Kernel>
int RunPlanesInOrder(OZO_BasicImage& destination, const OZO_BasicImage& source, Kernel&& kernel,
                     const OZO_BasicImage* held = nullptr) {
    using T = typename P::element_type;
    const auto work = [&](const PinnedImages& pins) {
        int status = 0;
        for (int p = 0; p < P::planes && status == 0; ++p) {
            const PlaneView<T> out = PlaneOf<T>(destination, pins.Pixels<uint8_t>(0), p);
            const PlaneView<T> in = PlaneOf<T>(source, pins.Pixels<uint8_t>(1), p);
            status = StatusOfCall([&] { return kernel(out, ConstPlaneView<T>(in)); });
        }
        return status;
    };
    if (held) return RunPinnedWork(destination, ST_NO_MEMORY_OBJECT, work, {&destination, &source, held});
    return RunPinnedWork(destination, ST_NO_MEMORY_OBJECT, work, {&destination, &source});
}

// All planes of a pinned image of type P at once, for kernels that need them together (a complex
// pair, a colour conversion).
template <class P, class T = typename P::element_type>
std::array<PlaneView<T>, P::planes> PlanesOf(const OZO_BasicImage& image, uint8_t* pixels) {
    std::array<PlaneView<T>, P::planes> planes;
    for (int p = 0; p < P::planes; ++p) planes[size_t(p)] = PlaneOf<T>(image, pixels, p);
    return planes;
}

}  // namespace OZOengine
