#pragma once
// The maximum and minimum modes of the rank filter by running extremes along rows: the checks and
// the choice between the two kernels live here, the extremes themselves in kernels/flat_extreme.h
// (shared with grey morphology and toggle contrast), every other case in rank_filter.h.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/filters/rank_filter.h"
#include "engine/kernels/flat_extreme.h"
#include "engine/kernels/replicate_border.h"
#include "engine/kernels/window.h"

namespace OZOengine {

// RankFilterKernel for mode 0 (maximum) and 1 (minimum), the same results and statuses: 2011 from
// the replicated frame, 3022 where the window's edge lists differ in length. A window without a cell,
// a float plane holding NaN or -0.0 (whose extremes depend on the histogram's history) and other
// modes run RankFilterKernel itself (a NaN leaving a window gives its 3032).
template <class T>
int RankExtremeKernel(const T* source, int height, int width, T* destination, const uint8_t* mask, int maskHeight,
                      int maskWidth, int mode) {
    const auto general = [&] {
        return RankFilterKernel(source, height, width, destination, mask, maskHeight, maskWidth, mode);
    };
    if ((mode != 0 && mode != 1) || height <= 0 || width <= 0 || maskHeight <= 0 || maskWidth <= 0) return general();
    try {
        const std::vector<RowRun> runs = FlatWindowRuns(mask, maskHeight, maskWidth, false);
        if (runs.empty()) return general();
        const rank_detail::Geometry g(height, width, maskHeight, maskWidth);
        if (const int status = ReplicateBorderStatus(height, width, g.framedHeight, g.framedWidth, g.hh, g.hw))
            return status;
        const size_t cells = size_t(maskHeight) * size_t(maskWidth);
        std::vector<uint8_t> edges(4 * cells);
        WindowEdgeMasks(mask, maskHeight, maskWidth, edges.data(), edges.data() + cells, edges.data() + 2 * cells,
                        edges.data() + 3 * cells);
        int64_t count[4] = {0, 0, 0, 0};
        for (int e = 0; e < 4; ++e)
            for (size_t i = 0; i < cells; ++i) count[e] += edges[e * cells + i] == 1;
        if (count[2] != count[3] || count[0] != count[1]) return ST_ISOTROPIC_NEEDS_SYMMETRIC_KERNEL;
        if (HasOrderDependentValues(source, int64_t(height) * width)) return general();
        if (mode == 0) FlatRunExtreme<T, true>(source, height, width, destination, runs);
        else FlatRunExtreme<T, false>(source, height, width, destination, runs);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
