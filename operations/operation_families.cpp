#include "operations/operation_families.h"

#include <memory>
#include <string>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/int_image.h"
#include "operands/image_operand.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/scalar_to_int.h"

using namespace OZOengine::status_codes;

namespace {

// The source as both operands of the mixed-type sum; the sizes are checked because a hand-edited
// record can pair any destination with the source.
int AddToItself(OZOengine::OZO_Image& destination, const OZOengine::OZO_Image& source) {
    if (destination.width != source.width) return ST_WIDTH_DIFFERS;
    if (destination.height != source.height) return ST_HEIGHT_DIFFERS;
    return source.MixedTypeAdd(&source, &destination);
}

// Only the integral image classes have the bitwise logic; a replayed record on another type is
// refused rather than left to a missing slot.
int XorWithItself(OZOengine::OZO_Image& destination, const OZOengine::OZO_Image& source) {
    auto* integral = dynamic_cast<OZOengine::OZO_IntImage*>(&destination);
    if (!integral) return ST_NOT_FOR_TYPE;
    return integral->XorImages(&source, &source);
}

}  // namespace

// The bodies of the catalogue's generic rows.
#define OZO_ROW_BODY_SHELL(cls, ...) \
    void cls::CreateDestinations() { OZOengine::RaiseStatus(ST_NOT_FOR_TYPE); }
#define OZO_ROW_BODY_PLAIN(cls, ...)                                                          \
    int cls::Execute() {                                                                      \
        return RunStandard([](OZO_ImgOpd& d, OZO_ImgOpd& s) -> int { return __VA_ARGS__; });  \
    }
#define OZO_ROW_BODY_TYPED OZO_ROW_BODY_PLAIN
#define OZO_ROW_BODY_VALUE_STATISTIC(cls, ...)                                                     \
    int cls::Execute() {                                                                           \
        return RunStatistic([](OZO_Operand& s) -> OZO_Statistic { return __VA_ARGS__; });         \
    }
#define OZO_ROW_BODY_TERNARY(cls, ...)                                                                   \
    int cls::Execute() {                                                                                 \
        return RunTernary([](OZO_ImgOpd& d, OZO_ImgOpd& s1, OZO_Operand& s2, OZO_Operand& s3) -> int {  \
            (void)s1, (void)s2, (void)s3;                                                                \
            return __VA_ARGS__;                                                                          \
        });                                                                                              \
    }
#define OZO_ROW_BODY_TERNARY_BINARY OZO_ROW_BODY_TERNARY
#define OZO_ROW_BODY_TERNARY_RGB OZO_ROW_BODY_TERNARY
#include "operations/row_bodies.inc"

// Copy.
void OZO_icopyOp::CreateDestinations() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) OZOengine::RaiseStatus(ST_NO_SOURCE);
    const OZO_Rect& frame = ElementAt(destinationFrames, 0);
    const int id = ElementAt(destinationIds, 0);
    OZO_Operand* copy;
    if (source->Kind() == OPERAND_IMAGE) copy = new OZO_ImgDoc(frame);
    else if (source->Kind() == OPERAND_VALUE) copy = new OZO_ValDoc(id, OZOengine::PixelValue{}, frame);
    else OZOengine::RaiseStatus(ST_COPY_OF_UNSUPPORTED_OPERAND);
    copy->AssignId(id);
    copy->SetFrame(frame);
    // Shared here, on the GUI thread before the view can paint the copy: sharing swaps the
    // operand's data, display and thumbnail rectangle, which painting reads unguarded.
    std::unique_ptr<OZO_Operand> owned(copy);
    OZOengine::RaiseIfFailed(copy->CopyFrom(*source));
    AddDestination(owned.release());
}

// The copy was made whole with its destination; the worker has nothing left to do.
int OZO_icopyOp::Execute() {
    if (sources.empty() || !sources[0]) return ST_NO_SOURCE;
    // A hand-edited record may pair a destination made for one kind with a source of another.
    if (destinations.empty() || !destinations[0] || destinations[0]->Kind() != sources[0]->Kind())
        return ST_WRONG_OPERAND_TYPE;
    return 0;
}
