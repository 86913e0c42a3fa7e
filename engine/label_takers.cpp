/*
 * Settles which status a taker of labels or areas gets before it reads the source, with the error
 * of a failed labelling put ahead of the general ST_NO_LABELS.
 */
#include "engine/label_takers.h"

#include "engine/image_b.h"
#include "engine/slot_body.h"

namespace OZOengine {

int MissingLabelsStatus(const OZO_Image* source) {
    const auto* binary = dynamic_cast<const OZO_ImageB*>(source);
    if (binary && binary->cache.labelStatus != 0) return binary->cache.labelStatus;
    return ST_NO_LABELS;
}

int CheckLabelSource(const OZO_Image* destination, const OZO_Image* source, bool binaryOnly) {
    // Has to run first: the lines below dereference source, which may still be null here.
    if (const int status = CheckSize(*destination, source)) return status;
    if (binaryOnly && source->TypeCode() != IMG_BINARY) return ST_BINARY_SOURCE_ONLY;
    if (!source->store->HasLabels()) return MissingLabelsStatus(source);
    return 0;
}

}  // namespace OZOengine
