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

}  // namespace

int OZO_iselctOp::ReadRecord(const TextLines& lines) {
    if (int status = OZO_iunitOp::ReadRecord(lines)) return status;
    return ReadOperandRect(lines, std::string(KeySelect), selection);
}

void OZO_iselctOp::WriteRecord() {
    OZO_iunitOp::WriteRecord();
    WriteOperandRect(std::string(KeySelect), selection);
}

void OZO_iselctOp::PrepareInteractive(QObject* owner) {
    OZO_ImgDoc& source = ImageSource(*this);
    if (selection == OZO_Rect{}) selection = {0, 0, source.Image()->width, source.Image()->height};
    if (int status = source.OpenRegionSelection(&selection, owner)) OZOengine::RaiseStatus(status);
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
    if (int status = doc->Image()->CopyRegion(&image, int(left), int(top))) OZOengine::RaiseStatus(status);
    selection = {int(left), int(top), int(left + width), int(top + height)};
    doc->id = doc->ownerId = ElementAt(destinationIds, 0);
    doc->subImageFlag = 1;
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
