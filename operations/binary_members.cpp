// The two-source members with a creation rule or an Execute of their own.
#include <climits>
#include <cstdint>
#include <memory>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operations/binary_operations.h"
#include "operations/scalar_to_int.h"

using namespace OZOengine::status_codes;
using OZOengine::OZO_Image;
using OZOengine::PixelValue;

// Threshold at a level: a binary image of the image source's size; two images of any size.
void OZO_ithrEqOp::CreateDestinations() {
    const bool first = IsImage(1);
    if (!first && !IsImage(2)) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    const OZO_Image& image = *SourceImage(first ? 1 : 2);
    AddImageOfType(image.width, image.height, OZOengine::IMG_BINARY, &image);
}

int OZO_ithrEqOp::Execute() {
    return RunCombinations([](const PixelValue&, const PixelValue&) { return PixelValue{}; },
                           [](OZO_Image& d, OZO_Image* a, const PixelValue& v2) { return d.ThresholdAtValue(a, v2); },
                           [](OZO_Image& d, const PixelValue& v1, OZO_Image* b) { return d.ThresholdAtValue(b, v1); },
                           [](OZO_Image& d, OZO_Image* a, OZO_Image* b) { return d.ThresholdAtLevelsOfImage(a, b); });
}

// Fuzzy c-means: an 8-bit class image shown in the cluster colours.
void OZO_ithrFCMOp::CreateDestinations() {
    const bool first = IsImage(1), second = IsImage(2);
    if (first && second) OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_VALUE);
    if (!first && !second) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    const OZO_Image& image = *SourceImage(first ? 1 : 2);
    AddImageOfType(image.width, image.height, OZOengine::IMG_GREY8, &image);
}

int OZO_ithrFCMOp::Execute() {
    BuildLinks();
    NameDestination();
    const bool first = IsImage(1);
    if (first && IsImage(2)) return ST_BINARY_OP_NEEDS_VALUE;
    OZO_Image* source = SourceImage(first ? 1 : 2);
    const int n = TruncateToInt(SourceValue(first ? 2 : 1).Modulus());
    auto* destination = dynamic_cast<OZO_ImgOpd*>(ElementAt(destinations, 0));
    if (!destination || !destination->Image() || !destination->DisplayImage()) return ST_NO_IMAGE_OPERAND;
    // A negative count only comes from an out-of-range scalar: too few classes.
    if (int status = destination->Image()->ThresholdFCM(source, n < 0 ? 0u : unsigned(n))) return status;
    destination->RebuildPalettizer(*destination->Image());
    if (!destination->Palettizer()) return ST_DISPLAY_LUT_NOT_SET;
    if (int status = destination->Palettizer()->BuildClusterPalette(source->format.bpp, n, source->cache.clusterCentres))
        return status;
    return KeepResult([&]() -> int {
        if (int status = destination->ResampleDisplay()) return status;
        OZO_Palettizer* palettizer = destination->Palettizer();
        if (!palettizer) return ST_DISPLAY_LUT_NOT_SET;
        if (int status = palettizer->ApplyClusterPalette()) return status;
        if (destination->DisplayBitmap() && palettizer->TableKind() == TABLE_FOUR_BYTE)
            destination->DisplayBitmap()->SetPalette(palettizer->Palette(), int64_t(palettizer->Entries()));
        return destination->RefreshThumbnail();
    }());
}

// Crop by mask: all the work at creation. The engine's rectangle has right and bottom inclusive;
// all four 0 is its empty answer.
void OZO_iCrByMaskOp::CreateDestinations() {
    RequireTwoImages();
    const OZO_Image& image = *SourceImage(1);
    const OZO_Image& mask = *SourceImage(2);
    if (mask.width != image.width) OZOengine::RaiseStatus(ST_SOURCE_WIDTHS_DIFFER);
    if (mask.height != image.height) OZOengine::RaiseStatus(ST_SOURCE_HEIGHTS_DIFFER);
    if (mask.TypeCode() != OZOengine::IMG_BINARY) OZOengine::RaiseStatus(ST_MASK_NOT_BINARY);
    const OZOengine::IntRect r = mask.LargestRectInMask();
    const int64_t width = int64_t(r.right) - r.left + 1;
    const int64_t height = int64_t(r.bottom) - r.top + 1;
    if (r == OZOengine::IntRect{} || width <= 0 || height <= 0) OZOengine::RaiseStatus(ST_MASK_CROP_NO_RECTANGLE);
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(destinationFrames, 0), int(width), int(height), image.TypeCode(), true);
    OZOengine::RaiseIfFailed(doc->Image()->CopyRegion(&image, r.left, r.top));
    doc->Image()->originalWidth = image.originalWidth;
    doc->Image()->originalHeight = image.originalHeight;
    doc->SetFrame(ElementAt(destinationFrames, 0));
    doc->AssignId(ElementAt(destinationIds, 0));
    AddDestination(doc.get());
    doc.release();
}

int OZO_iCrByMaskOp::Execute() {
    BuildLinks();
    NameDestination();
    return RefreshDestinationDisplay(*this);
}

// Ridge tracing: seeds of 1 bit; a destination of the source's size and the seeds' type.
void OZO_ithrTraceRdgOp::CreateDestinations() {
    RequireTwoImages();
    const OZO_Image& image = *SourceImage(1);
    const OZO_Image& seeds = *SourceImage(2);
    if (seeds.format.bpp != 1) OZOengine::RaiseStatus(ST_MASK_NOT_BINARY);
    AddImageOfType(image.width, image.height, seeds.TypeCode(), &image);
}

int OZO_ithrTraceRdgOp::Execute() {
    return RunTwoImages([](OZO_Image& d, OZO_Image* a, OZO_Image* b) { return d.TraceRidges(a, b); });
}

// Segmentation by a skeleton of 1 bit.
void OZO_segBySkelOp::CreateDestinations() {
    RequireTwoImages();
    if (SourceImage(2)->format.bpp != 1) OZOengine::RaiseStatus(ST_MASK_NOT_BINARY);
    AddImageLike(*SourceImage(1));
}

int OZO_segBySkelOp::Execute() {
    return RunTwoImages([](OZO_Image& d, OZO_Image* a, OZO_Image* b) { return d.SegmentBySkeleton(a, b); });
}

// Kernel spectrum: a destination like the reference spectrum.
void OZO_FFTfwKerOp::CreateDestinations() {
    RequireTwoImages();
    AddImageLike(*SourceImage(2));
}

int OZO_FFTfwKerOp::Execute() {
    return RunTwoImages([](OZO_Image& d, OZO_Image* a, OZO_Image* b) { return d.KernelFft(a, b); });
}

// Gaussian kernel from two values: a float square of the diameter, named at once.
void OZO_iMakeGaussOp::CreateDestinations() {
    for (int k : {1, 2})
        if (IsImage(k) || !dynamic_cast<OZO_ValDoc*>(sources[size_t(k - 1)]))
            OZOengine::RaiseStatus(ST_VALUE_OPERAND_EXPECTED);
    const int n = KernelSizeOf(SourceValue(1).Modulus());
    if (n == 0) OZOengine::RaiseStatus(ST_KERNEL_REFUSED_3014);
    if (n < 0) OZOengine::RaiseStatus(ST_KERNEL_SIZE_NEGATIVE);
    if (n == 1) OZOengine::RaiseStatus(ST_KERNEL_REFUSED_3005);
    AddImageOfType(n, n, OZOengine::IMG_FLOAT, nullptr);
    NameDestination();
}

int OZO_iMakeGaussOp::Execute() {
    BuildLinks();
    NameDestination();
    OZO_Image* d = DestinationImage();
    if (!d) return ST_NO_IMAGE_OPERAND;
    return Finish(d->MakeGaussianKernel(SourceValue(2).Modulus()));
}

namespace {

// An image source first and a value second (source 1 a value 900, source 2 an image 1000); the
// border b read as an int.
int BorderOf(bool firstIsImage, bool secondIsImage, const PixelValue& value) {
    if (!firstIsImage) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    if (secondIsImage) OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_VALUE);
    return TruncateToInt(value.Modulus());
}

}  // namespace

// Mirror augmentation: w + 2b by h + 2b; a negative b or a side beyond int refused.
void OZO_iAugMirOp::CreateDestinations() {
    const bool second = IsImage(2);
    const int b = BorderOf(IsImage(1), second, second ? PixelValue{} : SourceValue(2));
    const OZO_Image& image = *SourceImage(1);
    const int64_t width = int64_t(image.width) + 2 * int64_t(b);
    const int64_t height = int64_t(image.height) + 2 * int64_t(b);
    if (b < 0 || width > INT_MAX) OZOengine::RaiseStatus(ST_EXPANSION_WIDTH_WRONG);
    if (height > INT_MAX) OZOengine::RaiseStatus(ST_EXPANSION_HEIGHT_WRONG);
    AddImageOfType(width, height, image.TypeCode(), &image);
}

int OZO_iAugMirOp::Execute() {
    return RunImageAndValue([](OZO_Image& d, OZO_Image* s, const PixelValue& v) { return d.ExpandMirrorBorder(s, v.Modulus()); });
}

// Border crop: w - 2b by h - 2b, each side positive.
void OZO_iCropBdrOp::CreateDestinations() {
    const bool second = IsImage(2);
    const int b = BorderOf(IsImage(1), second, second ? PixelValue{} : SourceValue(2));
    const OZO_Image& image = *SourceImage(1);
    const int64_t width = int64_t(image.width) - 2 * int64_t(b);
    const int64_t height = int64_t(image.height) - 2 * int64_t(b);
    if (b < 0 || width <= 0) OZOengine::RaiseStatus(ST_CONTRACTION_WIDTH_WRONG);
    if (height <= 0) OZOengine::RaiseStatus(ST_CONTRACTION_HEIGHT_WRONG);
    AddImageOfType(width, height, image.TypeCode(), &image);
}

int OZO_iCropBdrOp::Execute() {
    return RunImageAndValue([](OZO_Image& d, OZO_Image* s, const PixelValue& v) { return d.CropBorder(s, v.Modulus()); });
}

// Deviation trend: an image, then a value; float below 32 bits per pixel, else double.
void OZO_ivarTrendTrOp::CreateDestinations() {
    if (!IsImage(1)) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    if (IsImage(2)) OZOengine::RaiseStatus(ST_NO_VALUE_OPERAND);
    const OZO_Image& image = *SourceImage(1);
    AddImageOfType(image.width, image.height, image.format.bpp >= 32 ? OZOengine::IMG_DOUBLE : OZOengine::IMG_FLOAT,
                   &image);
}

int OZO_ivarTrendTrOp::Execute() {
    return RunImageAndValue([](OZO_Image& d, OZO_Image* s, const PixelValue& v) {
        return d.DeviationTrendTransform(s, TruncateToInt(v.Modulus()));
    });
}

// Two images into the planes of a complex image of source 1's size.
void OZO_iCombInto128bOp::CreateDestinations() {
    RequireTwoImages();
    if (sources[0]->GetWidth() != sources[1]->GetWidth()) OZOengine::RaiseStatus(ST_SOURCE_WIDTHS_DIFFER);
    if (sources[0]->GetHeight() != sources[1]->GetHeight()) OZOengine::RaiseStatus(ST_SOURCE_HEIGHTS_DIFFER);
    const OZO_Image& image = *SourceImage(1);
    AddImageOfType(image.width, image.height, OZOengine::IMG_COMPLEX, &image);
}

int OZO_iCombInto128bOp::Execute() {
    BuildLinks();
    NameDestination();
    auto* destination = dynamic_cast<OZO_ImgOpd*>(ElementAt(destinations, 0));
    OZO_Image* d = destination ? destination->Image() : nullptr;
    if (!d) return ST_NO_IMAGE_OPERAND;
    if (int status = d->CombineIntoComplex(SourceImage(1), SourceImage(2))) return status;
    // A result with a spectrum's shape is displayed as a spectrum.
    OZO_Image* display = destination->DisplayImage();
    if (display && display->TypeCode() != d->TypeCode()) display->format = OZOengine::PixelFormat::OfType(d->TypeCode());
    return RefreshDestinationDisplay(*this);
}
