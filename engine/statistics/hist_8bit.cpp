/*
 * Counts bytes into 256 bins, optionally through a mask, and answers mode, range, rank and
 * percentile questions from those counts. The constructors fill the table through CountBytes,
 * which hands small inputs straight to CountBlock and merges per-block tables for large ones. Only
 * the total is kept beside the counts, so mode and range are scanned afresh on request. The free
 * scan functions work on a bare count table, and the class ends their scans at bin 255.
 */
#include "engine/statistics/hist_8bit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/parallel.h"

namespace OZOengine {

namespace {

// Interleaved tables keep runs of one value from stalling on the same counter: four for the masked
// count, eight for the plain one, whose bytes come eight to a word (runs are long in smooth images).
void CountBlock(const uint8_t* bytes, const uint8_t* mask, int64_t n, std::array<uint32_t, 256>& out) {
    // The masked path leaves tables 4 to 7 at zero, so the final sum can run over all eight either
    // way.
    std::array<std::array<uint32_t, 256>, 8> h{};
    int64_t i = 0;
    if (mask) {
        for (; i + 4 <= n; i += 4) {
            h[0][bytes[i]] += mask[i] != 0;
            h[1][bytes[i + 1]] += mask[i + 1] != 0;
            h[2][bytes[i + 2]] += mask[i + 2] != 0;
            h[3][bytes[i + 3]] += mask[i + 3] != 0;
        }
        for (; i < n; ++i) h[0][bytes[i]] += mask[i] != 0;
    } else {
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, bytes + i, 8);
            for (int k = 0; k < 8; ++k) ++h[size_t(k)][(v >> (8 * k)) & 0xff];
        }
        for (; i < n; ++i) ++h[0][bytes[i]];
    }
    for (int L = 0; L < 256; ++L) {
        uint32_t sum = 0;
        for (const auto& table : h) sum += table[size_t(L)];
        out[size_t(L)] = sum;
    }
}

// Large arrays are counted in blocks on every thread, each block into a table of its own and each
// thread taking the next free block; counts add exactly, so the tables are the same on any number
// of threads. A thread gets a megabyte at least.
void CountBytes(const uint8_t* bytes, const uint8_t* mask, int64_t n, std::array<uint32_t, 256>& out) {
    constexpr int64_t kBlock = int64_t(1) << 17;
    constexpr int64_t kThreadBlocks = 8;
    const int64_t blocks = (n + kBlock - 1) / kBlock;
    if (blocks < 2 * kThreadBlocks) {
        CountBlock(bytes, mask, n, out);
        return;
    }
    std::vector<std::array<uint32_t, 256>> partial(static_cast<size_t>(blocks));
    ozo::ParallelRowsShared(blocks, kThreadBlocks, [&](int64_t first, int64_t last) {
        for (int64_t b = first; b < last; ++b) {
            const int64_t begin = b * kBlock;
            // The last block is cut to what remains: n = 2,000,000 gives 16 blocks, the last
            // holding 33,920 bytes.
            const int64_t count = std::min(kBlock, n - begin);
            CountBlock(bytes + begin, mask ? mask + begin : nullptr, count, partial[size_t(b)]);
        }
    });
    out.fill(0);
    for (const auto& table : partial)
        for (int L = 0; L < 256; ++L) out[L] += table[L];
}

}  // namespace

uint32_t FractionCount(uint32_t total, double x) {
    const double t = double(total) * x;
    // The negated test also sends NaN to 0; converting NaN or a value outside the range to
    // uint32_t would be undefined.
    if (!(t > 0)) return 0;
    if (t >= 4294967295.0) return 4294967295u;
    return uint32_t(t);
}

uint64_t BinAtCount(const uint32_t* counts, uint64_t end, uint32_t n) {
    uint64_t sum = 0;
    for (uint64_t j = 0; j < end; ++j) {
        sum += counts[j];
        // Strictly greater: with counts 2, 0, 3 and n = 2 the sums 2, 2, 5 give bin 2; n = 0 gives
        // the first occupied bin.
        if (sum > n) return j;
    }
    return end;
}

uint64_t BinAtFraction(const uint32_t* counts, uint64_t end, uint32_t t) {
    uint64_t sum = 0;
    for (uint64_t j = 0; j < end; ++j) {
        // An empty bin must not answer a threshold of 0.
        if (!counts[j]) continue;
        sum += counts[j];
        // Reaching t is enough: counts 2, 0, 3 with t = 2 give bin 0, where BinAtCount gives 2.
        if (sum >= t) return j;
    }
    return end;
}

uint32_t SumOfCounts(const uint32_t* counts, uint64_t begin, uint64_t end) {
    uint64_t sum = 0;
    for (uint64_t j = begin; j < end; ++j) sum += counts[j];
    return uint32_t(sum);
}

OZO_1dHist1::OZO_1dHist1() { binCount = kLevels; }

OZO_1dHist1::OZO_1dHist1(const uint8_t* bytes, int64_t n) {
    binCount = kLevels;
    if (n <= 0) return;
    CountBytes(bytes, nullptr, n, counts_);
    totalCount = uint32_t(n);
}

OZO_1dHist1::OZO_1dHist1(const uint8_t* bytes, const uint8_t* mask, int64_t n) {
    binCount = kLevels;
    if (n <= 0) return;
    CountBytes(bytes, mask, n, counts_);
    // n includes the pixels the mask left out, so the total has to come from the counts.
    uint64_t total = 0;
    for (uint32_t c : counts_) total += c;
    totalCount = uint32_t(total);
}

uint32_t OZO_1dHist1::GetModeCount() const {
    uint32_t best = counts_[1];
    for (int L = 2; L < 255; ++L) best = counts_[L] > best ? counts_[L] : best;
    return best;
}

// The strict comparison keeps the lowest level on a tie. With levels 1 to 254 all empty the answer
// is 1, while GetModeCount gives 0.
PixelValue OZO_1dHist1::GetModeValue() const {
    int level = 1;
    for (int L = 2; L < 255; ++L)
        if (counts_[L] > counts_[level]) level = L;
    return PixelValue::Real(level);
}

int LowestLevel(const uint32_t* counts) {
    for (int level = 0; level < 255; ++level)
        if (counts[level] != 0) return level;
    // Also reached when only level 255 is occupied, so this result alone does not tell an empty
    // table from a saturated one.
    return 255;
}

int HighestLevel(const uint32_t* counts) {
    for (int level = 255; level > 0; --level)
        if (counts[level] != 0) return level;
    return 0;
}

int OZO_1dHist1::MaxLevel() const { return HighestLevel(counts_.data()); }

int OZO_1dHist1::MinLevel() const { return LowestLevel(counts_.data()); }

PixelValue OZO_1dHist1::GetMaxValue() const { return PixelValue::Real(MaxLevel()); }

PixelValue OZO_1dHist1::GetMinValue() const { return PixelValue::Real(MinLevel()); }

PixelValue OZO_1dHist1::GetValueAtCount(uint32_t n) const {
    return PixelValue::Real(double(BinAtCount(counts_.data(), 255, n)));
}

// With 10 pixels, 4 of them at level 255, x = 0.8 asks for 8; the levels below sum to 6, so the
// answer falls through to 255.
PixelValue OZO_1dHist1::GetValueAtFraction(double x) const {
    return PixelValue::Real(double(BinAtFraction(counts_.data(), 255, FractionCount(totalCount, x))));
}

void OZO_1dHist1::CopyCounts(uint32_t* dest) const { std::memcpy(dest, counts_.data(), sizeof counts_); }

void OZO_1dHist1::CopyValues(PixelValue* dest) const {
    for (int L = 0; L < kLevels; ++L) dest[L] = PixelValue::Real(L);
}

// Adds to whatever the list already holds, in ascending order and without the empty levels,
// whereas CopyCounts writes all 256.
void OZO_1dHist1::AppendValueCounts(std::vector<HistogramEntry>& entries) const {
    for (int L = 0; L < kLevels; ++L)
        if (counts_[L]) entries.push_back(HistogramEntry{double(L), 0.0, counts_[L]});
}

uint32_t OZO_1dHist1::CountAbove(uint8_t level) const { return SumOfCounts(counts_.data(), level, 255); }

}  // namespace OZOengine
