/*
 * Counts a two-dimensional histogram of a colour image and renders it as a new image. The work
 * happens while the destination is created: the source is checked, the histogram counted, the
 * pixel type chosen and the image filled. Execute then only links, names and displays it, so it
 * relies on the creation having succeeded.
 */
#include <memory>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "engine/statistics/hist_2d.h"
#include "operands/image_operand.h"
#include "operations/histogram_image_operations.h"

using namespace OZOengine::status_codes;
using enum OZOengine::ImageTypeCode;

OZOengine::OZO_Image& OZO_ihstImgOp::GetColourSource() {
    auto* source = sources.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(sources[0]);
    if (!source || !source->Image()) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    if (source->Image()->TypeCode() != IMG_RGB24) OZOengine::RaiseStatus(ST_RGB_ONLY);
    return *source->Image();
}

void OZO_ihstImgOp::CreateForPair(int pair) {
    auto histogram = std::make_unique<OZOengine::OZO_2dHist1>();
    OZOengine::OZO_Image& source = GetColourSource();
    OZOengine::RaiseIfFailed(pair < 3 ? source.Histogram2dOfChannels(*histogram, pair)
                                        : source.Histogram2dOfHsi(*histogram, pair));
    CreateHistogramImage(*histogram);
}

void OZO_ihstImgOp::CreateHistogramImage(const OZOengine::OZO_2dHist1& histogram) {
    // The type follows the largest count: 255 still gives type 2, 256 gives 3 and 65536 gives 5.
    const int type = histogram.largestCount < 256 ? 2 : histogram.largestCount < 65536 ? 3 : 5;
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(destinationFrames, 0), 256, 256, type, true);
    OZOengine::RaiseIfFailed(doc->Image()->Render2dHistogram(histogram));
    doc->AssignId(ElementAt(destinationIds, 0));
    AddDestination(doc.release());
}

int OZO_ihstImgOp::Execute() {
    BuildLinks();
    NameDestination();
    return RefreshDestinationDisplay(*this);
}
