/*
 * Carries one source into one destination: creates the destination image, names it after its
 * source, runs an engine call on the pair and refreshes what is shown. The creation checks raise
 * their errors, while the run checks return them as statuses. Destination 1 must exist before a
 * run, which refreshes the display only when the call succeeds.
 */
#include "operations/unit_operations.h"

#include <string>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/image_operand.h"

using namespace OZOengine::status_codes;

OZO_ImgOpd& RequireImageSource(OZO_Oper& op) {
    OZO_Operand* source = op.sources.empty() ? nullptr : op.sources[0];
    if (!source) OZOengine::RaiseStatus(ST_NO_SOURCE);
    // The cast also accepts classes derived from OZO_ImgOpd, so Kind() has to confirm
    // OPERAND_IMAGE as well.
    auto* image = dynamic_cast<OZO_ImgOpd*>(source);
    if (!image || image->Kind() != OPERAND_IMAGE || !image->Image()) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    return *image;
}

// One-source family.
void OZO_unitOp::NameDestination() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    OZO_Operand* destination = destinations.empty() ? nullptr : destinations[0];
    if (!source || !destination) OZOengine::RaiseStatus(ST_NO_SOURCE);
    // The name shares its source's: made in constant time however long the chain. A second call
    // (creation, then Execute) finds it made already and leaves it alone.
    std::string suffix = std::to_string(destination->Id());
    // With letter 'i' and id 12 the suffix is "i12"; an empty operation name leaves "12".
    if (const char letter = descriptor.name[0]) suffix.insert(suffix.begin(), letter);
    if (!destination->Name().Extends(source->Name(), suffix)) destination->SetName(OZO_Name(source->Name(), std::move(suffix)));
    if (destination->SourceName().empty()) destination->SetSourceName(source->SourceName());
}

void OZO_iunitOp::CreateStandardDestination() {
    auto* doc = new OZO_ImgDoc(ElementAt(destinationFrames, 0), *RequireImageSource(*this).Image());
    // The id must be set and the document added before NameDestination, which finds it in
    // destinations and builds the suffix from its id.
    doc->AssignId(ElementAt(destinationIds, 0));
    AddDestination(doc);
    NameDestination();
}

int OZO_iunitOp::RunOnImages(const std::function<int(OZO_ImgOpd& destination, OZO_ImgOpd& source)>& call) {
    OZO_Operand* sourceOperand = sources.empty() ? nullptr : sources[0];
    if (!sourceOperand) return ST_NO_SOURCE;
    auto* source = dynamic_cast<OZO_ImgOpd*>(sourceOperand);
    auto* destination = destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(destinations[0]);
    // Both operands are checked before BuildLinks and NameDestination, so a refused run changes
    // neither links nor names.
    if (!source || !source->Image() || !destination || !destination->Image()) return ST_NO_IMAGE_OPERAND;
    BuildLinks();
    NameDestination();
    return call(*destination, *source);
}

int OZO_iunitOp::RunStandard(int (*call)(OZO_ImgOpd& destination, OZO_ImgOpd& source)) {
    if (int status = RunOnImages(call)) return status;
    return RefreshDestinationDisplay(*this);
}

int RefreshDestinationDisplay(OZO_Oper& op) {
    auto* image = op.destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(op.destinations[0]);
    if (!image || !image->Image() || !image->DisplayImage()) return ST_NO_IMAGE_OPERAND;
    return op.KeepResult([&]() -> int {
        // The palettizer is rebuilt from the freshly resampled display image, so this order
        // matters. The first failure skips the remaining steps and goes to KeepResult.
        if (int status = image->ResampleDisplay()) return status;
        image->RebuildPalettizer(*image->DisplayImage());
        if (!image->Palettizer()) return ST_DISPLAY_LUT_NOT_SET;
        if (image->DisplayBitmap() && image->Palettizer()->TableKind() == TABLE_FOUR_BYTE)
            image->DisplayBitmap()->SetPalette(image->Palettizer()->Palette(),
                                               int64_t(image->Palettizer()->Entries()));
        return image->RefreshThumbnail();
    }());
}
