// The forward FFT into a padded, centred spectrum that records the image's size, and its reverse.
#include <climits>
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

// Powers of two from 16 up to this one.
constexpr int kMostDoublings = 20;

// Takes ownership of the document and passes it on to the operation through release(). The id is
// set before the document is added, and naming comes last.
void AppendNamed(OZO_unitOp& op, std::unique_ptr<OZO_ImgDoc> doc) {
    doc->AssignId(ElementAt(op.destinationIds, 0));
    op.AddDestination(doc.release());
    op.NameDestination();
}

}  // namespace

// Doubles from 4 until c exceeds side + 9, with at most 19 doublings. 200 gives 256, but 250 gives
// 512 because 256 is not above 259. A side that is already a power of two from 16 up is kept: 256
// also reaches 512, and half of that equals the side.
int64_t FftPaddedSide(int64_t side) {
    int64_t c = 4;
    for (int i = 1; c <= side + 9;) {
        c *= 2;
        if (++i == kMostDoublings) break;
    }
    return c / 2 == side ? side : c;
}

// Each side is padded on its own: a 300 by 200 image gets a 512 by 256 spectrum that records 300
// by 200, the size OZO_FFTrvOp later gives its result.
void OZO_FFTfwOp::CreateDestinations() {
    const OZO_Image& source = *RequireImageSource(*this).Image();
    const int64_t width = FftPaddedSide(source.width), height = FftPaddedSide(source.height);
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(destinationFrames, 0), int(width), int(height),
                                            int(OZOengine::IMG_SPECTRUM), true);
    doc->Image()->originalWidth = source.width;
    doc->Image()->originalHeight = source.height;
    AppendNamed(*this, std::move(doc));
}

int OZO_FFTfwOp::Execute() {
    auto* source = sources.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(sources[0]);
    auto* destination = destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(destinations[0]);
    if (!source || !source->Image() || !destination || !destination->Image()) return ST_NO_IMAGE_OPERAND;
    BuildLinks();
    NameDestination();
    // A nonzero engine status is returned as it is and the display is not refreshed.
    if (int status = destination->Image()->ForwardFft(source->Image())) return status;
    return RefreshDestinationDisplayAs(*this, DisplayVariant::UNIFORM_LOOKUP);
}

void OZO_FFTrvOp::CreateDestinations() {
    const OZO_Image& spectrum = *RequireImageSource(*this).Image();
    // A loaded spectrum's recorded size comes from its file and may be anything.
    if (spectrum.originalWidth < 1 || spectrum.originalWidth > spectrum.width)
        OZOengine::RaiseStatus(ST_FFT_WIDTH_DIFFERS);
    // The recorded size must lie within the spectrum, since it becomes the size of the new image.
    if (spectrum.originalHeight < 1 || spectrum.originalHeight > spectrum.height)
        OZOengine::RaiseStatus(ST_FFT_HEIGHT_DIFFERS);
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(destinationFrames, 0), spectrum.originalWidth,
                                            spectrum.originalHeight, int(OZOengine::IMG_DOUBLE), true);
    // The result records the spectrum's padded size in turn, mirroring the forward operation.
    doc->Image()->originalWidth = spectrum.width;
    doc->Image()->originalHeight = spectrum.height;
    AppendNamed(*this, std::move(doc));
}

int OZO_FFTrvOp::Execute() {
    return RunStandard([](OZO_ImgOpd& d, OZO_ImgOpd& s) -> int { return d.Image()->InverseFft(s.Image()); });
}
