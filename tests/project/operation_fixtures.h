#pragma once
#include <memory>
#include <string>
#include <vector>

#include "operations/operation_families.h"

namespace ozotest {

// The frame of grid cell (column, row): 120 x 90 thumbnails 40 apart.
inline OZO_Rect StoreCell(int column, int row) {
    const int left = 40 + column * 160, top = 40 + row * 130;
    return {left, top, left + 120, top + 90};
}

// An operation of the code with its ids and frames given as the operand manager gives them.
inline std::unique_ptr<OZO_Oper> Made(int code, std::vector<int> sources, std::vector<int> destinations) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    for (size_t k = 0; k < sources.size(); ++k) {
        op->AddSourceId(sources[k]);
        op->sourceFrames.push_back(StoreCell(sources[k] - 1, int(k)));
    }
    for (int d : destinations) op->AppendDestination(d, StoreCell(d - 1, 0));
    op->WriteRecord();
    return op;
}

inline std::unique_ptr<OZO_Oper> Open(int id) {
    return std::make_unique<OZO_ifopenOp>(id, "/img/cell" + std::to_string(id) + ".tif", StoreCell(id - 1, 0));
}

}  // namespace ozotest
