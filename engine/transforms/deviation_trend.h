#pragma once
// Deviation trend: for radii k = 1 .. n the squared distance of the centre from the mean of its disc
// of radius k, and the least-squares slope of those values against the discs' cell counts. Each
// column keeps n running disc sums: row 0 slides right, then every column slides down on its own,
// so blocks of columns run in parallel with the same bits as one thread.
#include <cfloat>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/core/working_memory.h"
#include "engine/kernels/blocks.h"
#include "engine/transforms/disc_windows.h"
#include "platform/parallel.h"

namespace OZOengine {

// Sums and values are single precision for 8- and 16-bit elements, double otherwise; the result is
// written as float or double likewise.
template <class T>
using TrendPrecision = std::conditional_t<std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>, float, double>;

// Slope of the least-squares line of values against counts, all in double, sums in index order;
// the largest float when the counts do not vary.
template <class V>
double TrendSlopeFit(const uint64_t* counts, const V* values, int n) {
    double sumT = 0, sumV = 0;
    for (int k = 0; k < n; ++k) {
        sumT += double(counts[k]);
        sumV += double(values[k]);
    }
    const double mx = sumT / n, my = sumV / n;
    double sxy = 0, sxx = 0;
    for (int k = 0; k < n; ++k) {
        const double dt = double(counts[k]) - mx;
        sxy += (double(values[k]) - my) * dt;
        sxx += dt * dt;
    }
    if (sxx == 0) return double(FLT_MAX);
    return sxy / sxx;
}

// n = 0 gives 3013, n = 1 3007, a negative n or one not below the width 2770, not below the height
// 2772 (the mirrored margin reads n rows and columns beside each edge); 408 without memory. The
// output holds height x width elements of TrendPrecision<T>.
template <class T>
int DeviationTrendKernel(const T* source, int height, int width, int n, TrendPrecision<T>* output) {
    using V = TrendPrecision<T>;
    if (n == 0) return ST_KERNEL_WIDTH_ZERO;
    if (n < 0) return ST_KERNEL_TOO_WIDE;
    if (n == 1) return ST_KERNEL_RADIUS_BELOW_2;
    if (n >= width) return ST_KERNEL_TOO_WIDE;
    if (n >= height) return ST_KERNEL_TOO_HIGH;
    try {
        const int64_t W = width, H = height, PW = W + 2 * int64_t(n), PH = H + 2 * int64_t(n);
        const size_t N = size_t(n);
        // The discs' offset lists grow with the cube of the radius and the running sums with the
        // width times it: weighed before anything is built.
        uint64_t work = uint64_t(W) * N * sizeof(V);
        for (uint64_t k = 1; k <= N; ++k) work += sizeof(int64_t) * (2 * k + 1) * (2 * k + 1);
        if (!WorkingMemoryAvailable(work)) return ST_NO_MEMORY;
        const ImageMemory<T> padded = MakeImageMemory<T>(size_t(PW * PH));
        if (const int status = PadMirrored(source, height, width, int(PH), int(PW), padded.get())) return status;
        std::vector<DiscWindow> discs;
        std::vector<uint64_t> counts(N);
        std::vector<V> counts2(N);
        discs.reserve(N);
        for (int k = 1; k <= n; ++k) {
            discs.push_back(MakeDiscWindow(k, PW));
            counts[size_t(k - 1)] = discs.back().cells;
            const V tk = V(counts[size_t(k - 1)]);
            counts2[size_t(k - 1)] = tk * tk;
        }
        auto result = [&](const V* sums, T centre, V* values) {
            const V c = V(centre);
            for (size_t k = 0; k < N; ++k) {
                const V d = sums[k] - c * V(counts[k]);
                values[k] = (d * d) / counts2[k];
            }
            return V(TrendSlopeFit(counts.data(), values, n));
        };
        const T* first = padded.get() + int64_t(n) * PW + n;
        if (HasNonFinite(source, W * H)) {
            ozo::ParallelRows(H, 4, [&](int64_t begin, int64_t end) {
                std::vector<V> own(N), local(N);
                for (int64_t y = begin; y < end; ++y)
                    for (int64_t x = 0; x < W; ++x) {
                        for (size_t k = 0; k < N; ++k) own[k] = DiscSum<V>(first + y * PW + x, discs[k].disc);
                        output[y * W + x] = result(own.data(), source[y * W + x], local.data());
                    }
            });
            return 0;
        }
        std::vector<V> sums(size_t(W) * N);
        std::vector<V> values(N);
        // Row 0: the whole discs once, then one column right at a time.
        for (size_t k = 0; k < N; ++k) sums[k] = DiscSum<V>(first, discs[k].disc);
        output[0] = result(sums.data(), source[0], values.data());
        for (int64_t x = 1; x < W; ++x) {
            const V* before = sums.data() + size_t(x - 1) * N;
            V* now = sums.data() + size_t(x) * N;
            for (size_t k = 0; k < N; ++k) {
                V s = before[k];
                s -= DiscSum<V>(first + x - 1, discs[k].leaveRight);
                now[k] = DiscSum<V>(first + x, discs[k].enterRight) + s;
            }
            output[x] = result(now, source[x], values.data());
        }
        ozo::ParallelRows(W, 16, [&](int64_t begin, int64_t end) {
            std::vector<V> local(N);
            for (int64_t y = 1; y < H; ++y) {
                const T* row = first + y * PW;
                const T* in = source + y * W;
                V* out = output + y * W;
                for (int64_t x = begin; x < end; ++x) {
                    V* s = sums.data() + size_t(x) * N;
                    for (size_t k = 0; k < N; ++k) {
                        V v = s[k];
                        v -= DiscSum<V>(row + x - PW, discs[k].leaveDown);
                        s[k] = DiscSum<V>(row + x, discs[k].enterDown) + v;
                    }
                    out[x] = result(s, in[x], local.data());
                }
            }
        });
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
