#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "operands/image_operand.h"
#include "operations/selection_operation.h"
#include "operations/catalogue/project_vocabulary.h"

using namespace OZOengine::status_codes;

namespace {

OZO_ImgDoc& ImageSource(OZO_Oper& op) {
    auto* source = op.sources.empty() ? nullptr : dynamic_cast<OZO_ImgDoc*>(op.sources[0]);
    if (!source || !source->Image()) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    return *source;
}

// The edges low..high of one axis as the copy reads them (high at least low + 1), within 0..size;
// false when no pixel of them is.
bool ClipAxis(int low, int high, int size, int& from, int& to) {
    const int64_t first = std::min(low, high);
    const int64_t last = std::max<int64_t>(std::max(low, high), first + 1);
    if (first >= size || last <= 0) return false;
    from = int(std::max<int64_t>(first, 0));
    to = int(std::min<int64_t>(last, size));
    return true;
}

}  // namespace

OZO_Rect SelectionInImage(const OZO_Rect& rect, int width, int height) {
    const OZO_Rect whole{0, 0, width, height};
    if (rect == OZO_Rect{}) return whole;
    // Kept as it is when the dialog's ranges take it and the copy has a pixel to start from.
    if (rect.left >= 0 && rect.left < width && rect.left <= rect.right && rect.right <= width && rect.top >= 0 &&
        rect.top < height && rect.top <= rect.bottom && rect.bottom <= height)
        return rect;
    OZO_Rect clipped;
    if (!ClipAxis(rect.left, rect.right, width, clipped.left, clipped.right) ||
        !ClipAxis(rect.top, rect.bottom, height, clipped.top, clipped.bottom))
        return whole;
    return clipped;
}

int OZO_iselctOp::ReadRecord(const RecordView& lines) {
    if (int status = OZO_iunitOp::ReadRecord(lines)) return status;
    return ReadOperandRect(lines, std::string(KeySelect), selection);
}

void OZO_iselctOp::WriteRecord() {
    OZO_iunitOp::WriteRecord();
    WriteOperandRect(std::string(KeySelect), selection);
}

void OZO_iselctOp::PrepareInteractive(QObject* owner) {
    OZO_ImgDoc& source = ImageSource(*this);
    selection = SelectionInImage(selection, source.Image()->width, source.Image()->height);
    OZOengine::RaiseIfFailed(source.OpenRegionSelection(&selection, owner));
}

void OZO_iselctOp::CreateDestinations() {
    OZO_ImgDoc& source = ImageSource(*this);
    const OZOengine::OZO_Image& image = *source.Image();
    // A rectangle from a file or a drag past the image's edges is cut to the image; widened in
    // int64 so that no recorded number overflows.
    const int64_t right = std::max<int64_t>(selection.right, int64_t(selection.left) + 1);
    const int64_t bottom = std::max<int64_t>(selection.bottom, int64_t(selection.top) + 1);
    const int64_t left = std::max<int64_t>(selection.left, 0), top = std::max<int64_t>(selection.top, 0);
    const int64_t width = std::min<int64_t>(right, image.width) - left;
    const int64_t height = std::min<int64_t>(bottom, image.height) - top;
    if (width < 1) OZOengine::RaiseStatus(ST_SUBIMAGE_TOO_WIDE);
    if (height < 1) OZOengine::RaiseStatus(ST_SUBIMAGE_TOO_HIGH);
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(destinationFrames, 0), int(width), int(height),
                                            image.TypeCode(), true);
    OZOengine::RaiseIfFailed(doc->Image()->CopyRegion(&image, int(left), int(top)));
    selection = {int(left), int(top), int(left + width), int(top + height)};
    doc->AssignId(ElementAt(destinationIds, 0));
    doc->SetSubImageFlag(1);
    doc->Image()->originalWidth = image.originalWidth;
    doc->Image()->originalHeight = image.originalHeight;
    AddDestination(doc.release());
    NameDestination();
    // The creation has no result: a display that cannot be refreshed leaves the copy as it is.
    (void)RefreshDestinationDisplay(*this);
}

int OZO_iselctOp::Execute() {
    BuildLinks();
    WriteRecord();
    return 0;
}
