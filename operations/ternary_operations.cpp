/*
 * Runs operations that take three sources and make one destination image. Creation appends
 * destination 0 from the sources; the later run checks the sources again, links and names that
 * destination, fills it through the engine call and refreshes its display. CheckSources is
 * virtual, so the same run applies whichever source rules the derived class sets. Refused sources
 * raise a status, while a failing engine call returns its own.
 */
#include <string>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "operands/image_operand.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/ternary_operations.h"
#include "operations/unit_operations.h"

using namespace OZOengine::status_codes;

namespace {

bool IsImage(const OZO_Operand* operand) {
    // The cast of a null operand gives null, so a missing source, another kind of operand and an
    // image operand with no image bound all answer false.
    const auto* image = dynamic_cast<const OZO_ImgOpd*>(operand);
    return image && image->Image();
}

// A source list shorter than k + 1 reads as a missing source, which lets the checks choose the
// status themselves.
const OZO_Operand* SourceOrNull(const OZO_Oper& op, size_t k) {
    return k < op.sources.size() ? op.sources[k] : nullptr;
}

}  // namespace

// The cast is unchecked: the caller must already know that the operand is a value document.
const OZOengine::PixelValue& ValueOf(OZO_Operand& valueOperand) {
    return static_cast<OZO_ValDoc&>(valueOperand).Value();
}

double ModulusOf(OZO_Operand& valueOperand) { return ValueOf(valueOperand).Modulus(); }

OZO_Operand& OZO_itriOp::Source(int k) {
    OZO_Operand* source = ElementAt(sources, size_t(k));
    if (!source) OZOengine::RaiseStatus(ST_NO_SOURCE);
    return *source;
}

void OZO_itriOp::CheckSources() {
    const OperationRow* row = FindOperationRow(descriptor.code);
    if (!row) OZOengine::RaiseStatus(ST_NOT_FOR_TYPE);
    // The row decides which status a bad source gets: when all three kinds are IMAGE, one status
    // covers every slot; otherwise source 1 must be an image and each later slot is judged by its
    // own kind.
    bool allImages = true;
    for (int k = 0; k < 3; ++k) allImages = allImages && row->sources[size_t(k)] == SourceKind::IMAGE;
    if (allImages) {
        for (size_t k = 0; k < 3; ++k)
            if (!IsImage(SourceOrNull(*this, k))) OZOengine::RaiseStatus(ST_SOURCE_NOT_SUPPLIED);
        return;
    }
    if (!IsImage(SourceOrNull(*this, 0))) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    for (size_t k = 1; k < 3; ++k) {
        const OZO_Operand* source = SourceOrNull(*this, k);
        // Tested before the kinds, so an empty slot reports a missing source and not a wrong kind.
        if (!source) OZOengine::RaiseStatus(ST_NO_SOURCE);
        if (row->sources[k] == SourceKind::VALUE && !dynamic_cast<const OZO_ValDoc*>(source))
            OZOengine::RaiseStatus(ST_VALUE_OPERAND_EXPECTED);
        if (row->sources[k] == SourceKind::IMAGE && !IsImage(source)) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    }
}

void OZO_itriOp::CreateDestinations() {
    // The first image found is the reference and each later one is compared with it; other
    // operands are skipped. With image, value, image, source 3 is compared with source 1.
    const OZO_ImgOpd* first = nullptr;
    for (size_t k = 0; k < 3; ++k) {
        const auto* image = dynamic_cast<const OZO_ImgOpd*>(SourceOrNull(*this, k));
        if (!image || !image->Image()) continue;
        if (!first) {
            first = image;
            continue;
        }
        const OZOengine::OZO_Image& a = *first->Image();
        const OZOengine::OZO_Image& b = *image->Image();
        if (a.width != b.width || a.height != b.height || a.TypeCode() != b.TypeCode())
            OZOengine::RaiseStatus(ST_NON_HOMOGENEOUS_IMAGES);
    }
    if (!first) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    auto* doc = new OZO_ImgDoc(ElementAt(destinationFrames, 0), *first->Image());
    doc->AssignId(ElementAt(destinationIds, 0));
    AddDestination(doc);
}

void OZO_itriOp::CreateTernaryDestination(Destination kind) {
    auto* source = dynamic_cast<OZO_ImgOpd*>(&Source(0));
    if (!source || !source->Image()) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    const OZOengine::OZO_Image& like = *source->Image();
    const OZO_Rect& frame = ElementAt(destinationFrames, 0);
    const int id = ElementAt(destinationIds, 0);
    OZO_ImgDoc* doc;
    // The constructor from an image takes source 1 as its model. The one from plain sizes knows
    // nothing of the original size, so that is copied by hand below.
    if (kind == Destination::LIKE_SOURCE_1) {
        doc = new OZO_ImgDoc(frame, like);
    } else {
        doc = new OZO_ImgDoc(frame, like.width, like.height, kind == Destination::BINARY ? 1 : 4, true);
        doc->Image()->originalWidth = like.originalWidth;
        doc->Image()->originalHeight = like.originalHeight;
    }
    doc->AssignId(id);
    AddDestination(doc);
}

void OZO_itriOp::NameDestination() {
    OZO_Operand& first = Source(0);
    OZO_Operand& second = Source(1);
    OZO_Operand* destination = ElementAt(destinations, 0);
    if (!destination) OZOengine::RaiseStatus(ST_NO_SOURCE);
    // With source 2's id 5, an operation name starting with M and destination id 7, the suffix is
    // "b5M7". An empty operation name leaves the letter out.
    std::string suffix = "b";
    suffix += std::to_string(second.Id());
    if (descriptor.name[0]) suffix += descriptor.name[0];
    suffix += std::to_string(destination->Id());
    destination->SetName(OZO_Name(first.Name(), std::move(suffix)));
    // Stops as soon as the destination has a source name, so one already set is kept and an empty
    // name passes the turn to the next source.
    for (size_t k = 0; k < 3 && destination->SourceName().empty(); ++k)
        if (const OZO_Operand* source = SourceOrNull(*this, k)) destination->SetSourceName(source->SourceName());
}

int OZO_itriOp::RunTernary(Call call) {
    // Must come before the call below, whose static_cast of source 1 relies on these checks having
    // found an image there.
    CheckSources();
    auto* destination = dynamic_cast<OZO_ImgOpd*>(ElementAt(destinations, 0));
    if (!destination || !destination->Image()) return ST_NO_IMAGE_OPERAND;
    // Links and name are set before the engine call, so they remain when it fails; the display is
    // then not refreshed.
    BuildLinks();
    NameDestination();
    if (int status = call(*destination, static_cast<OZO_ImgOpd&>(Source(0)), Source(1), Source(2))) return status;
    return RefreshDestinationDisplay(*this);
}

// Range windows.
void OZO_itriICFKOp::CheckValueSources() {
    for (size_t k = 1; k < 3; ++k)
        if (dynamic_cast<const OZO_ImgOpd*>(SourceOrNull(*this, k))) OZOengine::RaiseStatus(ST_VALUE_OPERAND_EXPECTED);
    // Only the range is required here; a missing diameter is left to the base check.
    auto* range = dynamic_cast<const OZO_ValDoc*>(SourceOrNull(*this, 2));
    if (!range) OZOengine::RaiseStatus(ST_NO_SOURCE);
    // Not "0 or less": a NaN range (an empty mask's deviation) is refused too.
    if (!(range->Value().Modulus() > 0.0)) OZOengine::RaiseStatus(ST_VALUE_NOT_POSITIVE);
}

void OZO_itriICFKOp::CheckSources() {
    // Runs first, so an image in a value slot is reported even when source 1 is no image either.
    CheckValueSources();
    OZO_itriOp::CheckSources();
}

// Thresholds by another image's statistics.
void OZO_itriThrNonHomOp::CheckSources() {
    if (!IsImage(SourceOrNull(*this, 0))) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    const OZO_Operand* second = SourceOrNull(*this, 1);
    const OZO_Operand* third = SourceOrNull(*this, 2);
    const bool thirdIsImage = dynamic_cast<const OZO_ImgOpd*>(third) != nullptr;
    // Both being images has its own status, so it is tested before the case of source 3 alone.
    // What is left for the last test is a source 3 that is missing or neither image nor value.
    if (dynamic_cast<const OZO_ImgOpd*>(second) && thirdIsImage) OZOengine::RaiseStatus(ST_NO_VALUE_OPERAND);
    if (thirdIsImage) OZOengine::RaiseStatus(ST_VALUE_OPERAND_EXPECTED);
    if (!IsImage(second)) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    if (!dynamic_cast<const OZO_ValDoc*>(third)) OZOengine::RaiseStatus(ST_NO_SOURCE);
}
