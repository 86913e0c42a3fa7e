/*
 * Labels the connected objects of a binary image, measures them and selects or summarises them,
 * besides binary morphology and border distances. Work runs in a chain: LabelObjects writes the
 * label plane in the store and the count in the cache, MeasureObjects turns labels into records,
 * and the selection, area and mean queries read those records and can start a missing measurement
 * on their own. These steps hold the cache throughout and call one another while holding it, so
 * the hold must allow nesting.
 */
#include "engine/image_b.h"

#include <algorithm>
#include <new>

#include "engine/core/engine_buffers.h"
#include "engine/core/raise_status.h"
#include "engine/image_pins.h"
#include "engine/morphology/binary_extent.h"
#include "engine/morphology/binary_morphology.h"
#include "engine/morphology/object_measures.h"
#include "engine/morphology/object_shape.h"
#include "engine/statistics/label_components.h"

namespace OZOengine {

namespace {

// Counts from here on are too many to show as a labelled image.
constexpr uint32_t kMostShownObjects = 0x1000000;

const uint32_t* LabelsOf(const OZO_BasicImage* image) {
    return reinterpret_cast<const uint32_t*>(image->store->LabelPlane());
}

}  // namespace

// The store stays 8-bit (type 2); only the image's own format says 1 bit, type 1.
OZO_ImageB::OZO_ImageB(int w, int h) : OZO_Image1(w, h) { format.FromBits(1, 0, 0); }

OZO_ImageB::OZO_ImageB(int w, int h, const OZO_Image* source) : OZO_ImageB(w, h) {
    if (const int status = ResampleFrom(source)) RaiseStatus(status);
}

OZO_ImageB::~OZO_ImageB() {}

void OZO_ImageB::ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count) {
    // Swaps 0 and 1, and relies on pixels holding nothing else: 255 would become 254.
    for (int64_t i = 0; i < count; ++i) output[i] = uint8_t(source[i] ^ 1);
}

int OZO_ImageB::GetFormatCode() const { return IMG_GREY8; }

int OZO_ImageB::DilateBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                             int maskHeight, int maskWidth) {
    return BinaryDilateKernel(source, height, width, output, mask, maskHeight, maskWidth);
}

int OZO_ImageB::ErodeBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                            int maskHeight, int maskWidth) {
    return BinaryErodeKernel(source, height, width, output, mask, maskHeight, maskWidth);
}

void OZO_ImageB::XorBufferWithBit(uint8_t* buffer, int64_t count, uint8_t bit) {
    // Masks to the lowest bit, so the result is 0 or 1 whatever the byte held: 255 with bit 1
    // gives 0.
    for (int64_t i = 0; i < count; ++i) buffer[i] = uint8_t((buffer[i] & 1) ^ (bit & 1));
}

// Clears the cache's object data along with the label plane it was made from, since one without
// the other would mislead later queries. It takes no hold itself; LabelObjects calls it under its
// own.
void OZO_ImageB::ForgetLabels() {
    cache.ForgetObjects();
    store->FreeLabelPlane();
}

unsigned OZO_ImageB::LabelObjects(int connectivity) {
    auto hold = cache.Hold();
    // Records and shapes of an earlier labelling never outlive it.
    cache.ForgetObjects();
    uint32_t count = 0;
    const int status = GuardedStatus(
        [&] {
            // Labels are written into a plane of their own and replace the old ones only when complete,
            // so a reader of the store's labels never sees a half-labelled image.
            LabelPlaneDraft draft(*store);
            PinnedImages pins{this};
            count = LabelComponents(pins.Pixels<uint8_t>(0), height, width, draft.Labels(), connectivity);
            // The marker value itself is refused, so a stored count can never be mistaken for
            // NOT_COUNTED.
            if (count >= uint32_t(NOT_COUNTED)) return int(ST_TOO_MANY_BLOBS);
            draft.Publish();
            return 0;
        },
        ST_NO_MEMORY_32BIT);
    cache.labelStatus = status;
    if (status != 0) {
        // A failure must not read as "no cache.objects", nor leave labels of other pixels behind.
        ForgetLabels();
        return NOT_COUNTED;
    }
    cache.objectCount = int32_t(count);
    cache.labelConnectivity = connectivity == 1 ? 4 : 8;
    // Beyond the showable limit only the return value is NOT_COUNTED: labels, count and a zero
    // status stay in place, and GetObjectCount still gives the real count.
    return count > kMostShownObjects ? unsigned(NOT_COUNTED) : count;
}

int OZO_ImageB::GetObjectCount(int connectivity) {
    auto hold = cache.Hold();
    // connectivity matters only when labelling has to run; an existing count is returned as it is.
    if (cache.objectCount == NOT_COUNTED) (void)LabelObjects(connectivity);
    return cache.objectCount;
}

int OZO_ImageB::MeasureObjects() {
    auto hold = cache.Hold();
    // A failed labelling reports its own stored reason here rather than the general ST_NO_LABELS.
    if (GetObjectCount(0) == NOT_COUNTED) return cache.labelStatus ? cache.labelStatus : ST_NO_LABELS;
    // One record per object means the work is already done; with zero objects and no records this
    // holds at once.
    if (cache.objects.size() == size_t(cache.objectCount)) return 0;
    if (!store->HasLabels()) return ST_NO_LABELS;
    return GuardedStatus(
        [&] {
            PinnedImages pins{this};
            const uint32_t* labels = LabelsOf(this);
            if (!labels) return int(ST_NO_LABELS);
            // Always new records: nothing of another labelling is accumulated onto.
            cache.objects = MeasureNewObjectRecords(labels, height, width, uint32_t(cache.objectCount));
            return 0;
        },
        ST_NO_MEMORY_OBJECT);
}

int OZO_ImageB::MeasuredObjects() {
    auto hold = cache.Hold();
    return cache.objects.size() == size_t(cache.objectCount) && cache.objectCount != NOT_COUNTED ? 0 : MeasureObjects();
}

int OZO_ImageB::ComputeObjectShapes() {
    auto hold = cache.Hold();
    for (ObjectRecord& record : cache.objects) ComputeObjectShape(record);
    // The shapes are computed even when the status says there are too many; with no records the
    // answer is 0.
    return cache.objects.size() > kMostShownObjects ? ST_TOO_MANY_BLOBS : 0;
}

void OZO_ImageB::ClearObjectRecords() {
    auto hold = cache.Hold();
    // The labels and count stay, so a later MeasureObjects can rebuild the records.
    cache.objects = ObjectRecords();
}

ObjectRecord OZO_ImageB::GetEmptyBlobRecord(int objectIndex) const {
    // The records are a cache of the labels; the read-out of a labelled image shows them.
    auto hold = cache.Hold();
    if (cache.objectCount != NOT_COUNTED && cache.objects.size() != size_t(cache.objectCount))
        (void)const_cast<OZO_ImageB*>(this)->MeasureObjects();
    // objectIndex counts from 0, unlike the labels from 1 that GetObjectArea takes. Out of range
    // gives a default record.
    if (objectIndex >= 0 && size_t(objectIndex) < cache.objects.size()) return cache.objects[size_t(objectIndex)];
    return ObjectRecord{};
}

// Decides once per object, then maps the pixels through that table. For measures 5 and 20, value
// 10 and above set, the table is {0, 0, 1}, so only pixels labelled 2 are selected.
int OZO_ImageB::SelectObjects(uint8_t* output, double value, int kind, bool above) {
    auto hold = cache.Hold();
    if (!store->HasLabels()) return ST_NO_LABELS;
    // The table must cover every label of the plane, so it is built from current records.
    if (const int status = MeasuredObjects()) return status;
    std::vector<uint8_t> table;
    try {
        // The extra entry 0 is for label 0, the background, and stays 0.
        table.assign(cache.objects.size() + 1, 0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_OBJECT;
    }
    for (size_t k = 0; k < cache.objects.size(); ++k) {
        double measure = 0;
        // A kind that yields no measure ends the loop and leaves the remaining entries at 0, so
        // those objects are not selected.
        if (!ObjectMeasure(cache.objects[k], kind, measure)) break;
        // A measure that is not a number fails both comparisons.
        table[k + 1] = uint8_t(above ? measure > value : measure < value);
    }
    return RunKernel([&] {
        PinnedImages pins{this};
        const uint32_t* labels = LabelsOf(this);
        if (!labels) return ST_NO_LABELS;
        MapLabelsThroughTable(labels, PixelCount(), table.data(), uint32_t(table.size()), output);
        return 0;
    });
}

int OZO_ImageB::SelectObjectsAbove(uint8_t* output, double value, int kind) {
    return SelectObjects(output, value, kind, true);
}

int OZO_ImageB::SelectObjectsBelow(uint8_t* output, double value, int kind) {
    return SelectObjects(output, value, kind, false);
}

uint32_t OZO_ImageB::GetObjectArea(int label) {
    auto hold = cache.Hold();
    if (cache.objects.empty()) (void)MeasureObjects();
    // Label 1 is record 0; label 0, negative labels and labels past the last record give 0.
    if (label < 1 || size_t(label) > cache.objects.size()) return 0;
    return uint32_t(cache.objects[size_t(label) - 1].area);
}

template <class Measure>
double OZO_ImageB::MeanObjectMeasure(int connectivity, Measure measure) {
    auto hold = cache.Hold();
    const int count = GetObjectCount(connectivity);
    if (count == NOT_COUNTED || count == 0) return 0.0;
    if (cache.objects.empty()) (void)MeasureObjects();
    // A failed measurement looks the same to the caller as an image without objects: 0.0.
    if (cache.objects.empty()) return 0.0;
    double sum = 0;
    for (const ObjectRecord& r : cache.objects) sum += measure(r);
    return sum / count;
}

double OZO_ImageB::GetMeanObjectArea(int connectivity) {
    return MeanObjectMeasure(connectivity, [](const ObjectRecord& r) { return r.area; });
}

double OZO_ImageB::GetMeanObjectDiagonal(int connectivity) {
    return MeanObjectMeasure(connectivity, [](const ObjectRecord& r) { return BoundingBoxDiagonal(r); });
}

uint32_t OZO_ImageB::GetMaxObjectArea(int connectivity) {
    auto hold = cache.Hold();
    const int count = GetObjectCount(connectivity);
    if (count == NOT_COUNTED || count == 0) return 0;
    if (cache.objects.empty()) (void)MeasureObjects();
    uint32_t largest = 0;
    for (const ObjectRecord& r : cache.objects) largest = std::max(largest, uint32_t(r.area));
    return largest;
}

// Works from the pixels alone, without labels or cache. In a width of 10 with the last foreground
// column at 7 the distance is 10 - 1 - 7 = 2; 0 means touching the border and -1 no foreground.
double OZO_ImageB::GetDistanceToRightBorder() const {
    PinnedImages pins{this};
    const int column = LastForegroundColumn(pins.Pixels<uint8_t>(0), height, width);
    return column < 0 ? -1.0 : double(width - 1 - column);
}

double OZO_ImageB::GetDistanceToLeftBorder() const {
    PinnedImages pins{this};
    const int column = FirstForegroundColumn(pins.Pixels<uint8_t>(0), height, width);
    return column < 0 ? -1.0 : double(column);
}

double OZO_ImageB::GetDistanceToTopBorder() const {
    PinnedImages pins{this};
    const int row = FirstForegroundRow(pins.Pixels<uint8_t>(0), height, width);
    return row < 0 ? -1.0 : double(row);
}

double OZO_ImageB::GetDistanceToBottomBorder() const {
    PinnedImages pins{this};
    const int row = LastForegroundRow(pins.Pixels<uint8_t>(0), height, width);
    // Height 8 with the last foreground row at 5 gives 2; the border row itself gives 0.
    return row < 0 ? -1.0 : double(height - 1 - row);
}

bool OZO_ImageB::IsRowColumnConvex() const {
    PinnedImages pins{this};
    return HasConvexRowsAndColumns(pins.Pixels<uint8_t>(0), height, width);
}

}  // namespace OZOengine
