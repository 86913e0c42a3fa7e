#pragma once
#include <new>
#include <vector>

#include "engine/core/engine_buffers.h"
#include "engine/image.h"
#include "engine/image_pins.h"
#include "engine/slot_body.h"
#include "engine/statistics/label_copy.h"

namespace OZOengine {

// The status a result-taker gives for a source without labels: the failure of its last labelling,
// or ST_NO_LABELS when it was never labelled.
int MissingLabelsStatus(const OZO_Image* source);

// Checks of a label or area taker: missing, width, height, then ST_BINARY_SOURCE_ONLY for a non-binary source where one is
// required, then the source's missing labels.
int CheckLabelSource(const OZO_Image* destination, const OZO_Image* source, bool binaryOnly);

// The source's cache lock, or none without a source.
inline std::unique_lock<std::recursive_mutex> SourceHold(const OZO_Image* source) {
    return source ? source->cache.Hold() : std::unique_lock<std::recursive_mutex>();
}

template <class T>
int WriteLabelAreas(OZO_Image* destination, OZO_Image* source);

// Copies the source's labels into the destination's pixels of type T.
template <class T>
int TakeLabelsAs(OZO_Image* destination, const OZO_Image* source, bool binaryOnly) {
    int status = 0;
    {
        // The source is not relabelled while its labels are read; its lock is let go before the
        // destination's is taken, so two images' locks are never held together.
        auto hold = SourceHold(source);
        if ((status = CheckLabelSource(destination, source, binaryOnly))) return status;
        status = RunKernel([&] {
            PinnedImages pins{destination, source};
            const auto* labels = reinterpret_cast<const uint32_t*>(source->store->LabelPlane());
            if (!labels) return MissingLabelsStatus(source);
            CopyLabels(labels, destination->PixelCount(), pins.Pixels<T>(0));
            return 0;
        });
    }
    if (status == 0) destination->PixelsChanged();
    return status;
}

// Writes into the destination's pixels of type T the area of the binary source's object at each
// pixel.
template <class T>
int LabelAreasAs(OZO_Image* destination, OZO_Image* source) {
    int status = 0;
    {
        // One labelling gives the areas and the labels they are written for.
        auto hold = SourceHold(source);
        if ((status = CheckLabelSource(destination, source, true))) return status;
        status = WriteLabelAreas<T>(destination, source);
    }
    if (status == 0) destination->PixelsChanged();
    return status;
}

template <class T>
int WriteLabelAreas(OZO_Image* destination, OZO_Image* source) {
    const int count = source->GetObjectCount(0);
    if (count == NOT_COUNTED) return MissingLabelsStatus(source);
    if (const int status = source->MeasureObjects()) return status;
    std::vector<uint32_t> areas;
    try {
        areas.assign(size_t(count) + 1, 0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_OBJECT;
    }
    for (int label = 1; label <= count; ++label) areas[size_t(label)] = source->GetObjectArea(label);
    return RunKernel([&] {
        PinnedImages pins{destination, source};
        const auto* labels = reinterpret_cast<const uint32_t*>(source->store->LabelPlane());
        if (!labels) return MissingLabelsStatus(source);
        MapLabelAreas(labels, destination->PixelCount(), areas.data(), uint32_t(areas.size()), pins.Pixels<T>(0));
        return 0;
    });
}

}  // namespace OZOengine
