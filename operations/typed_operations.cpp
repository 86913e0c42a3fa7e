/*
 * Makes destinations whose pixel type differs from the source's, and fills them by conversion or
 * by extracting a colour component. Creation copies the source's size and original size onto an
 * image of the requested type. The run then passes an engine call to the shared runners;
 * extraction adds a palette refresh of its own.
 */
#include <memory>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operations/typed_operations.h"

using namespace OZOengine::status_codes;

namespace {

// The colour-palette display of a fresh hue, saturation or intensity image: a palettizer and a
// display image made anew from the data, the table sized and filled, then the bitmap given it.
int RefreshWithColourPalette(OZO_ImgOpd& destination, bool circular) {
    // The order matters: the table is sized before it is filled, and the bitmap takes the palette
    // only once it is filled.
    destination.RebuildPalettizer(*destination.Image());
    destination.RebuildDisplayImage();
    if (!destination.DisplayImage()) return ST_BPP_NOT_SUPPORTED;
    if (int status = destination.ResampleDisplay()) return status;
    OZO_Palettizer* palettizer = destination.Palettizer();
    const int status = [&]() -> int {
        if (!palettizer) return ST_DISPLAY_LUT_NOT_SET;
        // The circular palette takes 768 entries, the grey one 256.
        if (int s = palettizer->ResizeTable(circular ? 768 : 256)) return s;
        if (int s = circular ? palettizer->SetCircularPalette() : palettizer->SetGreyPalette()) return s;
        if (destination.RefreshThumbnail() != 0) return ST_THUMBNAIL_PALETTE_FAILED;
        return 0;
    }();
    // A full-size palette failure does not end the refresh; any other failure does.
    if (status != 0 && status != ST_FULL_SIZE_PALETTE_FAILED) return status;
    if (destination.DisplayBitmap() && palettizer->TableKind() == TABLE_FOUR_BYTE)
        destination.DisplayBitmap()->SetPalette(palettizer->Palette(), int64_t(palettizer->Entries()));
    return destination.RefreshThumbnail();
}

}  // namespace

void AppendTypedDestination(OZO_Oper& op, int typeCode) {
    const OZOengine::OZO_Image& model = *RequireImageSource(op).Image();
    // Held by unique_ptr until the handover, so an exception before it destroys the document and
    // appends nothing.
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(op.destinationFrames, 0), model.width, model.height, typeCode, true);
    doc->Image()->originalWidth = model.originalWidth;
    doc->Image()->originalHeight = model.originalHeight;
    doc->AssignId(ElementAt(op.destinationIds, 0));
    op.AddDestination(doc.release());
}

int OZO_iconvrtOp::RunConversion() {
    return RunStandard([](OZO_ImgOpd& d, OZO_ImgOpd& s) -> int { return s.Image()->ConvertInto(d.Image()); });
}

int OZO_iconvrtOp::RunColourExtraction(Extraction extract, bool circular) {
    OZO_ImgOpd* destination = nullptr;
    // The lambda keeps the destination it was given, so that the palette refresh works on the same
    // image; a failed extraction returns before the pointer is used.
    if (int status = RunOnImages([&](OZO_ImgOpd& d, OZO_ImgOpd& s) -> int {
            destination = &d;
            return (d.Image()->*extract)(s.Image());
        }))
        return status;
    return KeepResult(RefreshWithColourPalette(*destination, circular));
}

int OZO_i8to24bOp::Execute() {
    return RunStandard([](OZO_ImgOpd& d, OZO_ImgOpd& s) -> int {
        const OZO_Palettizer* palettizer = s.Palettizer();
        // A custom or cluster palette supplies the colours; without either, or without a
        // palettizer, the plain conversion runs. The cast needs the palette's bytes to be laid out
        // as PaletteEntry.
        if (palettizer && (palettizer->HasCustomPalette() || palettizer->HasClusterPalette()))
            return d.Image()->Convert8BitTo24BitWithPalette(
                s.Image(), reinterpret_cast<const OZOengine::PaletteEntry*>(palettizer->Palette()));
        return d.Image()->Convert8BitTo24Bit(s.Image());
    });
}
