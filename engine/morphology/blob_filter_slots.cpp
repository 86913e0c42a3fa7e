// Blob filters: the binary destination keeps the objects of the binary source whose area or
// eccentricity lies strictly above or below a value. The source labels (8-connected when it has no
// labels yet) and measures its objects; a later filter reuses them.
#include "engine/images.h"
#include "engine/morphology/object_measures.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

template <class P>
int KeepBlobs(OZO_Image& destination, OZO_Image* source, double value, int kind, bool above) {
    if (const int status = CheckSize(destination, source)) return status;
    if (const int status = source->MeasureObjects()) return status;
    if (kind == MEASURE_AXIS_RATIO)
        if (const int status = source->ComputeObjectShapes()) return status;
    // A selection that could not be written is no success.
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) {
            uint8_t* bytes = pins.Pixels<uint8_t>(0);
            return above ? source->SelectObjectsAbove(bytes, value, kind) : source->SelectObjectsBelow(bytes, value, kind);
        },
        {&destination});
}

}  // namespace

int OZO_Image::KeepBlobsAreaAtLeast(OZO_Image* source, double value) {
    return DispatchSlot<slot::KeepBlobsAreaAtLeast>(
        *this, [&](auto type) { return KeepBlobs<decltype(type)>(*this, source, value, MEASURE_AREA, true); });
}

int OZO_Image::KeepBlobsAreaAtMost(OZO_Image* source, double value) {
    return DispatchSlot<slot::KeepBlobsAreaAtMost>(
        *this, [&](auto type) { return KeepBlobs<decltype(type)>(*this, source, value, MEASURE_AREA, false); });
}

int OZO_Image::KeepBlobsEccentricityAtLeast(OZO_Image* source, double value) {
    return DispatchSlot<slot::KeepBlobsEccentricityAtLeast>(
        *this, [&](auto type) { return KeepBlobs<decltype(type)>(*this, source, value, MEASURE_AXIS_RATIO, true); });
}

int OZO_Image::KeepBlobsEccentricityAtMost(OZO_Image* source, double value) {
    return DispatchSlot<slot::KeepBlobsEccentricityAtMost>(
        *this, [&](auto type) { return KeepBlobs<decltype(type)>(*this, source, value, MEASURE_AXIS_RATIO, false); });
}

}  // namespace OZOengine
