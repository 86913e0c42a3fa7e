#include "engine/label_takers.h"

#include "engine/image_b.h"

namespace OZOengine {

int MissingLabelsStatus(const OZO_Image* source) {
    const auto* binary = dynamic_cast<const OZO_ImageB*>(source);
    if (binary && binary->cache.labelStatus != 0) return binary->cache.labelStatus;
    return ST_NO_LABELS;
}

int CheckLabelSource(const OZO_Image* destination, const OZO_Image* source, bool binaryOnly) {
    if (!source) return ST_NO_SOURCE;
    if (source->width != destination->width) return ST_WIDTH_DIFFERS;
    if (source->height != destination->height) return ST_HEIGHT_DIFFERS;
    if (binaryOnly && source->TypeCode() != IMG_BINARY) return ST_BINARY_SOURCE_ONLY;
    if (!source->store->HasLabels()) return MissingLabelsStatus(source);
    return 0;
}

}  // namespace OZOengine
