/*
 * Runs the statistics of an image under a mask, and the segmentation of a colour image by the
 * regions of a two-dimensional histogram. Both check their two sources when the destination is
 * created, and look them up again when they run. A masked statistic is computed in RunMasked but
 * reaches its value document only through Publish. The segmentation chooses its destination type
 * at creation, and Execute takes its display path from that type.
 */
#include <memory>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "operands/image_operand.h"
#include "operations/masked_and_segmentation_operations.h"

using namespace OZOengine::status_codes;

namespace {

// Gives null for an index past the sources, an operand that is no image and an image operand
// without data, so callers need a single test.
OZO_ImgOpd* ImageSource(const OZO_Oper& op, size_t k) {
    auto* image = k < op.sources.size() ? dynamic_cast<OZO_ImgOpd*>(op.sources[k]) : nullptr;
    return image && image->Image() ? image : nullptr;
}

}  // namespace

// Masked statistics.
void OZO_imaskedOp::CreateDestinations() {
    const OZO_ImgOpd* image = ImageSource(*this, 0);
    const OZO_ImgOpd* mask = ImageSource(*this, 1);
    // The sizes and the mask type can be compared only when both images are there. With just one
    // of them the destination is still created, and RunMasked reports the missing image.
    if (image && mask) {
        if (image->Image()->width != mask->Image()->width) OZOengine::RaiseStatus(ST_SOURCE_WIDTHS_DIFFER);
        if (image->Image()->height != mask->Image()->height) OZOengine::RaiseStatus(ST_SOURCE_HEIGHTS_DIFFER);
        if (mask->Image()->TypeCode() != OZOengine::IMG_BINARY) OZOengine::RaiseStatus(ST_MASK_NOT_BINARY);
    } else if (!image && !mask) {
        OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    }
    // The zero stands until Publish puts the computed result in its place.
    AddValueDestination(OZOengine::PixelValue::Real(0.0));
}

// Keeps the result in the operation and leaves the value document untouched; Publish must follow
// for it to be seen.
int OZO_imaskedOp::RunMasked(MaskedCall call) {
    BuildLinks();
    NameDestination();
    OZO_ImgOpd* image = ImageSource(*this, 0);
    OZO_ImgOpd* mask = ImageSource(*this, 1);
    if (!image || !mask) return ST_BINARY_OP_NEEDS_TWO_IMAGES;
    maskedResult_ = call(*image->Image(), mask->Image());
    // Set only after the call has returned, so that Publish finds a finished value.
    hasMaskedResult_ = true;
    return 0;
}

// Delivers a result once: the flag is cleared afterwards, also when the destination is no value
// document, and a second call does nothing.
void OZO_imaskedOp::Publish() {
    if (!hasMaskedResult_) return;
    if (auto* value = dynamic_cast<OZO_ValDoc*>(ElementAt(destinations, 0))) value->SetValue(maskedResult_);
    hasMaskedResult_ = false;
}

// Segmentation by the regions of a two-dimensional histogram.
void OZO_seghstOp::CreateDestinations() {
    const OZO_ImgOpd* source = ImageSource(*this, 0);
    const OZO_ImgOpd* regions = ImageSource(*this, 1);
    if (!source && !regions) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    if (!source || !regions) OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_TWO_IMAGES);
    const OZOengine::OZO_Image& colour = *source->Image();
    OZOengine::OZO_Image& table = *regions->Image();
    if (colour.TypeCode() != OZOengine::IMG_RGB24) OZOengine::RaiseStatus(ST_RGB_ONLY);
    if (table.width != 256) OZOengine::RaiseStatus(ST_NO_OPERAND_WIDTH_256);
    if (table.height != 256) OZOengine::RaiseStatus(ST_NO_OPERAND_HEIGHT_256);
    const int type = table.TypeCode();
    if (type != OZOengine::IMG_BINARY && type != OZOengine::IMG_GREY8 && type != OZOengine::IMG_GREY16 &&
        type != OZOengine::IMG_UINT32)
        OZOengine::RaiseStatus(ST_HIST2D_WRONG_TYPE);
    // The 32-bit type passes the test above only to be refused here with a more exact status.
    if (type == OZOengine::IMG_UINT32) OZOengine::RaiseStatus(ST_HIST2D_TOO_MANY_LEVELS);
    const unsigned levels = table.CountOccupiedLevels();
    // Up to 254 occupied levels the destination holds class numbers, which with class 0 makes at
    // most 255 palette entries. From 255 levels on it is a 24-bit image.
    AddImageOfType(colour.width, colour.height, levels <= 254 ? OZOengine::IMG_GREY8 : OZOengine::IMG_RGB24, &colour);
}

int OZO_seghstOp::Execute() {
    OZO_ImgOpd* source = ImageSource(*this, 0);
    OZO_ImgOpd* regions = ImageSource(*this, 1);
    auto* destination = destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(destinations[0]);
    if (!source || !regions) return ST_BINARY_OP_NEEDS_TWO_IMAGES;
    if (!destination || !destination->Image()) return ST_NO_IMAGE_OPERAND;
    const unsigned levels = regions->Image()->CountOccupiedLevels();
    // Tested before the count is converted to int and used to size the colour buffer.
    if (levels > 16777216u) return ST_RGB_PALETTE_TOO_LARGE;
    const int n = int(levels);
    const bool classNumbers = destination->Image()->TypeCode() == OZOengine::IMG_GREY8;
    OZO_Palettizer* palettizer = nullptr;
    // Only the class numbers are shown through a cluster palette; a 24-bit display has none to
    // allocate, and allocating one there would refuse every 24-bit segmentation.
    if (classNumbers) {
        destination->RebuildPalettizer(*destination->Image());
        palettizer = destination->Palettizer();
        if (!palettizer) return ST_DISPLAY_LUT_NOT_SET;
        // Allocated before the segmentation, so a refused palette leaves the destination's pixels
        // unchanged.
        if (int status = palettizer->AllocateClusterPalette(n)) return status;
    }
    // One entry per class and one for class 0; the engine writes blue, green, red.
    std::vector<uint8_t> colours(size_t(n + 1) * 3, 0);
    // Pairs below 3 are red, green and blue pairs, the others hue, saturation and intensity. The
    // buffer holds three bytes per entry: 3 classes need 4 entries, or 12 bytes.
    const int status =
        channelPair < 3
            ? destination->Image()->SegmentBy2dHistogramRGB(source->Image(), regions->Image(), channelPair,
                                                             colours.data())
            : destination->Image()->SegmentBy2dHistogramHSI(source->Image(), regions->Image(), channelPair,
                                                             colours.data(), n + 1);
    // The operation is linked and named only when the segmentation has succeeded.
    if (status) return status;
    BuildLinks();
    NameDestination();
    if (!classNumbers) return RefreshDestinationDisplay(*this);
    if (int status = palettizer->SetPaletteFromRgb(colours.data(), n + 1)) return status;
    // A first attempt at the thumbnail, whose failure is ignored; the status returned comes from
    // the refresh below.
    if (destination->Palettizer() && destination->Palettizer()->ApplyClusterPalette() == 0)
        (void)destination->RefreshThumbnail();
    return KeepResult([&]() -> int {
        if (!destination->DisplayImage()) return ST_DISPLAY_LUT_NOT_SET;
        if (int status = destination->ResampleDisplay()) return status;
        // The palettizer is fetched again after resampling, and the cluster palette applied once
        // more before the bitmap takes its entries.
        if (!destination->Palettizer()) return ST_DISPLAY_LUT_NOT_SET;
        (void)destination->Palettizer()->ApplyClusterPalette();
        if (destination->DisplayBitmap())
            destination->DisplayBitmap()->SetPalette(destination->Palettizer()->Palette(),
                                                     int64_t(destination->Palettizer()->Entries()));
        return destination->RefreshThumbnail();
    }());
}
