// The counting rows: the computation runs in the creation, which types the destination by its count;
// Execute transfers the kept result.
#include <memory>

#include "engine/core/pixel_format.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "operands/image_operand.h"
#include "operations/sized_operations.h"

using namespace OZOengine::status_codes;
using OZOengine::OZO_Image;

namespace {

// Largest count a destination can show.
constexpr int64_t kMostCounted = 0x1000000;

}  // namespace

// Runs the count first, so a source that is refused or cannot be counted leaves no destination
// behind. A binaryCode of 0 means that the row accepts sources that are not binary; any other
// value is the status raised for them.
void CreateCountedDestination(OZO_Oper& op, int binaryCode, int limitCode, int64_t (*count)(OZO_Image& source)) {
    OZO_Image& source = *RequireImageSource(op).Image();
    if (binaryCode != 0 && source.TypeCode() != OZOengine::IMG_BINARY) OZOengine::RaiseStatus(binaryCode);
    const int64_t n = count(source);
    if (n > kMostCounted) OZOengine::RaiseStatus(limitCode);
    // The narrowest type that holds the count: 255 gives 8 bits, 256 gives 16 and 65536 gives 32.
    // A count of exactly kMostCounted is still accepted.
    const int type = n < 256 ? OZOengine::IMG_GREY8 : n < 65536 ? OZOengine::IMG_GREY16 : OZOengine::IMG_UINT32;
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(op.destinationFrames, 0), source.width, source.height, type, true);
    doc->AssignId(ElementAt(op.destinationIds, 0));
    doc->Image()->originalWidth = source.originalWidth;
    doc->Image()->originalHeight = source.originalHeight;
    op.AddDestination(doc.release());
}

// Moves the result counted during creation into the destination, then refreshes the display in the
// row's variant. A missing source and a source that is no image have separate status codes. If
// take fails, the display is left as it was.
int RunCounted(OZO_unitOp& op, int (*take)(OZO_Image& destination, OZO_Image& source), DisplayVariant display) {
    OZO_Operand* sourceOperand = op.sources.empty() ? nullptr : op.sources[0];
    if (!sourceOperand) return ST_NO_SOURCE;
    auto* source = dynamic_cast<OZO_ImgOpd*>(sourceOperand);
    auto* destination = op.destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(op.destinations[0]);
    if (!source || !source->Image() || !destination || !destination->Image()) return ST_NO_IMAGE_OPERAND;
    op.BuildLinks();
    op.NameDestination();
    if (int status = take(*destination->Image(), *source->Image())) return status;
    return RefreshDestinationDisplayAs(op, display);
}

// Resamples the display image, rebuilds its palette for the chosen variant, passes the palette to
// the bitmap and ends with the thumbnail. The order matters: the palettizer is rebuilt from the
// resampled image, and the bitmap takes its palette from that palettizer.
int RefreshDestinationDisplayAs(OZO_Oper& op, DisplayVariant display) {
    auto* image = op.destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(op.destinations[0]);
    if (!image || !image->Image() || !image->DisplayImage()) return ST_NO_IMAGE_OPERAND;
    if (display == DisplayVariant::LABEL_PALETTE) {
        // A label range no palette can show ends the step before the display is touched.
        image->RebuildPalettizer(*image->Image());
        if (!image->Palettizer()) return ST_DISPLAY_LUT_NOT_SET;
        if (int status = image->Palettizer()->SetLabelPalette()) return status;
    }
    // The lambda is called on the spot; KeepResult receives its status, not the function.
    return op.KeepResult([&]() -> int {
        if (int status = image->ResampleDisplay()) return status;
        // This replaces the palettizer that the trial above built from the full data, so the label
        // palette has to be set again.
        image->RebuildPalettizer(*image->DisplayImage());
        OZO_Palettizer* palettizer = image->Palettizer();
        if (!palettizer) return ST_DISPLAY_LUT_NOT_SET;
        // The status is dropped here: LABEL_PALETTE has already been tried on the full data, and
        // the variant without a first pass goes on even when the palette cannot be set.
        if (display == DisplayVariant::LABEL_PALETTE || display == DisplayVariant::LABEL_PALETTE_NO_FIRST_PASS)
            (void)palettizer->SetLabelPalette();
        else if (display == DisplayVariant::UNIFORM_LOOKUP)
            palettizer->SetLookUpMethod(LOOKUP_UNIFORM);
        // Only a four-byte table is handed to the bitmap, and there may be no bitmap at all.
        if (image->DisplayBitmap() && palettizer->TableKind() == TABLE_FOUR_BYTE)
            image->DisplayBitmap()->SetPalette(palettizer->Palette(), int64_t(palettizer->Entries()));
        return image->RefreshThumbnail();
    }());
}

// Labels the source and returns the number of objects. ST_TOO_MANY_BLOBS is not raised here; the
// count is passed on, and the caller's own limit test refuses it with its own code.
int64_t LabelCount(OZO_Image& source, int connectivity) {
    const unsigned count = source.LabelObjects(connectivity);
    // A labelling that could not be done (short of memory) says why, rather than reading as too many
    // objects.
    const int failed = source.cache.labelStatus;
    if (count == unsigned(OZOengine::NOT_COUNTED) && failed != ST_TOO_MANY_BLOBS) OZOengine::RaiseIfFailed(failed);
    return int64_t(count);
}

// Labels first, so that a failed labelling or too many objects is reported before an area is asked
// for. The limit here is on the number of objects; the one in CreateCountedDestination then
// applies to the area.
int64_t LargestObjectArea(OZO_Image& source, int connectivity) {
    if (LabelCount(source, connectivity) > kMostCounted) OZOengine::RaiseStatus(ST_TOO_MANY_BLOBS);
    return int64_t(source.GetMaxObjectArea(connectivity));
}

// A negative result must be raised: returned as a count, -1 would pass the limit test and create
// an 8-bit destination.
int64_t HistogramRunCount(OZO_Image& source) {
    const int n = source.LabelHistogramRuns();
    if (n < 0) OZOengine::RaiseStatus(ST_NOT_FOR_TYPE);
    return n;
}

// The bodies of the counting rows.
#define OZO_ROW_BODY_COUNTING(cls, binaryCode, limitCode, display, count, take)                                 \
    void cls::CreateDestinations() {                                                                            \
        CreateCountedDestination(*this, binaryCode, limitCode, [](OZO_Image& s) -> int64_t { return count; });  \
    }                                                                                                           \
    int cls::Execute() {                                                                                        \
        return RunCounted(*this, [](OZO_Image& d, OZO_Image& s) -> int { return take; }, DisplayVariant::display); \
    }
#include "operations/row_bodies.inc"
