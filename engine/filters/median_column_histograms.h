#pragma once
// 8-bit window median in constant time per pixel: histograms of vertical runs of image columns,
// kept current as the window moves down, summed into the window's histogram as it moves right.
// Each mask column is split into runs of consecutive cells; the distinct runs (top row, bottom row)
// are the families, and every family keeps one histogram per image column. Moving right, a family
// adds the histogram that enters and drops the one that leaves at each end of every stretch of mask
// columns holding it, so a square costs one pair a move and a circle one pair per step of its
// outline. Levels sit in 16 blocks of 16: the block counts follow every move, a block's levels only
// when the median lands in it. Counters are 16 bits wide and wrap in between; the sums they settle
// on are below 32,768. The result is the value at rank floor(n / 2), so any split of the image into
// tiles gives the same bits.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OZO_COLUMN_MEDIAN_SSE2 1
#endif

namespace OZOengine {

class ColumnHistogramMedian8 {
public:
    static constexpr int kBlocks = 16;
    static constexpr int kLevels = 256;

    // The mask's runs; valid() is false when the window is empty, too large for the counters, or so
    // ragged that the families would cost more than the plain walk: each family costs a column
    // update per pixel, and from about five on (a circle of 14) the walk over the window's edge
    // cells is faster.
    ColumnHistogramMedian8(const uint8_t* mask, int maskHeight, int maskWidth) : maskWidth_(maskWidth) {
        std::map<std::pair<int, int>, int> index;
        int64_t cells = 0;
        for (int j = 0; j < maskWidth; ++j) {
            for (int i = 0; i < maskHeight;) {
                if (mask[int64_t(i) * maskWidth + j] != 1) {
                    ++i;
                    continue;
                }
                int end = i;
                while (end < maskHeight && mask[int64_t(end) * maskWidth + j] == 1) ++end;
                const auto key = std::make_pair(i, end - 1);
                auto found = index.find(key);
                if (found == index.end()) {
                    found = index.emplace(key, int(families_.size())).first;
                    families_.push_back(Family{i, end - 1, {}, {}});
                }
                families_[size_t(found->second)].columns.push_back(j);
                cells += end - i;
                i = end;
            }
        }
        for (Family& f : families_) {
            for (size_t k = 0; k < f.columns.size();) {
                size_t e = k;
                while (e + 1 < f.columns.size() && f.columns[e + 1] == f.columns[e] + 1) ++e;
                f.stretches.emplace_back(f.columns[k], f.columns[e]);
                pairs_ += 1;
                terms_ += 1 + int(e - k);
                k = e + 1;
            }
        }
        half_ = int(cells / 2);
        valid_ = cells > 0 && cells < 32768 && families_.size() <= 4 && pairs_ <= 8;
    }

    bool valid() const { return valid_; }

    // Widest tile whose column histograms stay within about 256 KiB, so that they stay in a core's
    // cache while the window moves down: from 64 to 512 window positions.
    int StripColumns() const {
        const int64_t perColumn = int64_t(families_.size()) * (kBlocks + kLevels) * 2;
        int strip = 512;
        while (strip > 64 && (strip + maskWidth_ - 1) * perColumn > 262144) strip /= 2;
        return strip;
    }

    // Medians of the window positions [p0, p1) x [q0, q1), written to result + p * resultStride + q.
    // The window at (p, q) covers framed(p + i, q + j) for the mask's cells (i, j), where the image
    // framed by replication is framed(y, x) = source(clamp(y - top), clamp(x - left)).
    void Tile(const uint8_t* source, int height, int width, int top, int left, int64_t p0, int64_t p1, int q0, int q1,
              uint8_t* result, int64_t resultStride) const {
        const int span = (q1 - q0) + maskWidth_ - 1;
        // One framed row of the tile's columns at a time, built from the source row.
        std::vector<uint8_t> lines(2 * size_t(span));
        const int inFirst = std::clamp(left - q0, 0, span), inLast = std::clamp(width + left - q0, inFirst, span);
        auto framedRow = [&](int64_t y, uint8_t* line) -> const uint8_t* {
            const uint8_t* row = source + std::clamp<int64_t>(y - top, 0, height - 1) * width;
            if (inFirst == 0 && inLast == span) return row + (q0 - left);
            std::fill(line, line + inFirst, row[0]);
            std::memcpy(line + inFirst, row + (q0 + inFirst - left), size_t(inLast - inFirst));
            std::fill(line + inLast, line + span, row[width - 1]);
            return line;
        };
        const size_t familyCount = families_.size();
        // Histograms of all families side by side, [family][column]; the lists below hold their
        // columns counted from the window's left edge.
        std::vector<uint16_t> coarse(familyCount * size_t(span) * kBlocks);
        std::vector<uint16_t> fine(familyCount * size_t(span) * kLevels);
        std::vector<int> terms, plus, minus;
        for (size_t f = 0; f < familyCount; ++f) {
            const int base = int(f) * span;
            for (int j : families_[f].columns) terms.push_back(base + j);
            for (const auto& st : families_[f].stretches) {
                plus.push_back(base + st.second + 1);
                minus.push_back(base + st.first);
            }
        }
        const int termCount = int(terms.size()), pairCount = int(plus.size());

        for (size_t f = 0; f < familyCount; ++f) {
            uint16_t* hc = coarse.data() + f * size_t(span) * kBlocks;
            uint16_t* hf = fine.data() + f * size_t(span) * kLevels;
            for (int i = families_[f].top; i <= families_[f].bottom; ++i) {
                const uint8_t* row = framedRow(p0 + i, lines.data());
                for (int c = 0; c < span; ++c) {
                    ++hf[size_t(c) * kLevels + row[c]];
                    ++hc[size_t(c) * kBlocks + (row[c] >> 4)];
                }
            }
        }

        alignas(16) uint16_t wf[kLevels];
        int stamp[kBlocks];
        const uint16_t* const hc = coarse.data();
        for (int64_t p = p0; p < p1; ++p) {
            if (p > p0) {
                for (size_t f = 0; f < familyCount; ++f) {
                    uint16_t* fc = coarse.data() + f * size_t(span) * kBlocks;
                    uint16_t* ff = fine.data() + f * size_t(span) * kLevels;
                    const uint8_t* leave = framedRow(p - 1 + families_[f].top, lines.data());
                    const uint8_t* enter = framedRow(p + families_[f].bottom, lines.data() + span);
                    for (int c = 0; c < span; ++c) {
                        const int l = leave[c], e = enter[c];
                        --ff[size_t(c) * kLevels + l];
                        ++ff[size_t(c) * kLevels + e];
                        --fc[size_t(c) * kBlocks + (l >> 4)];
                        ++fc[size_t(c) * kBlocks + (e >> 4)];
                    }
                }
            }
            Counts wc;
            for (int t = 0; t < termCount; ++t) wc.Add(hc + size_t(terms[size_t(t)]) * kBlocks);
            std::fill(stamp, stamp + kBlocks, -1);
            uint8_t* out = result + p * resultStride + q0;
            const int cols = q1 - q0;
            for (int q = 0; q < cols; ++q) {
                if (q > 0) {
                    const uint16_t* at = hc + size_t(q - 1) * kBlocks;
                    for (int k = 0; k < pairCount; ++k)
                        wc.AddSub(at + size_t(plus[size_t(k)]) * kBlocks, at + size_t(minus[size_t(k)]) * kBlocks);
                }
                int below = 0;
                const int b = wc.Find(half_, below);
                uint16_t* seg = wf + b * kBlocks;
                const uint16_t* hf = fine.data() + b * kBlocks;
                Counts wb;
                if (stamp[b] >= 0 && (q - stamp[b]) * 2 * pairCount <= termCount) {
                    wb.Load(seg);
                    for (int x = stamp[b]; x < q; ++x) {
                        const uint16_t* at = hf + size_t(x) * kLevels;
                        for (int k = 0; k < pairCount; ++k)
                            wb.AddSub(at + size_t(plus[size_t(k)]) * kLevels, at + size_t(minus[size_t(k)]) * kLevels);
                    }
                } else {
                    const uint16_t* at = hf + size_t(q) * kLevels;
                    for (int t = 0; t < termCount; ++t) wb.Add(at + size_t(terms[size_t(t)]) * kLevels);
                }
                wb.Store(seg);
                stamp[b] = q;
                int within = 0;
                out[q] = uint8_t(b * kBlocks + wb.Find(half_ - below, within));
            }
        }
    }

private:
    struct Family {
        int top, bottom;
        std::vector<int> columns;                 // mask columns holding this run
        std::vector<std::pair<int, int>> stretches;  // maximal runs of consecutive such columns
    };

#ifdef OZO_COLUMN_MEDIAN_SSE2
    // 16 counters in two registers.
    struct Counts {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        static __m128i At(const uint16_t* a) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)); }
        void Load(const uint16_t* a) {
            lo = At(a);
            hi = At(a + 8);
        }
        void Store(uint16_t* a) const {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 8), hi);
        }
        void Add(const uint16_t* a) {
            lo = _mm_add_epi16(lo, At(a));
            hi = _mm_add_epi16(hi, At(a + 8));
        }
        void AddSub(const uint16_t* plus, const uint16_t* minus) {
            lo = _mm_sub_epi16(_mm_add_epi16(lo, At(plus)), At(minus));
            hi = _mm_sub_epi16(_mm_add_epi16(hi, At(plus + 8)), At(minus + 8));
        }
        // Index of the first counter whose running sum passes `rank`; `below` gets the sum before it.
        // Counts and sums are below 32,768, so signed lanes compare them.
        int Find(int rank, int& below) const {
            __m128i a = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
            __m128i b = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
            a = _mm_add_epi16(a, _mm_slli_si128(a, 4));
            b = _mm_add_epi16(b, _mm_slli_si128(b, 4));
            a = _mm_add_epi16(a, _mm_slli_si128(a, 8));
            b = _mm_add_epi16(b, _mm_slli_si128(b, 8));
            const __m128i top = _mm_shufflehi_epi16(a, 0xFF);
            b = _mm_add_epi16(b, _mm_unpackhi_epi64(top, top));
            const __m128i r = _mm_set1_epi16(int16_t(rank));
            const int above = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(a, r), _mm_cmpgt_epi16(b, r)));
            const int index = 16 - std::popcount(unsigned(above));
            alignas(16) uint16_t sums[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(sums), a);
            _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), b);
            below = index == 0 ? 0 : sums[index - 1];
            return index;
        }
    };
#else
    struct Counts {
        uint16_t c[16] = {};
        void Load(const uint16_t* a) { std::memcpy(c, a, sizeof c); }
        void Store(uint16_t* a) const { std::memcpy(a, c, sizeof c); }
        void Add(const uint16_t* a) {
            for (int k = 0; k < 16; ++k) c[k] = uint16_t(c[k] + a[k]);
        }
        void AddSub(const uint16_t* plus, const uint16_t* minus) {
            for (int k = 0; k < 16; ++k) c[k] = uint16_t(c[k] + plus[k] - minus[k]);
        }
        int Find(int rank, int& below) const {
            int sum = 0, k = 0;
            while (sum + c[k] <= rank) sum += c[k++];
            below = sum;
            return k;
        }
    };
#endif

    int maskWidth_;
    std::vector<Family> families_;
    int pairs_ = 0;   // histogram pairs a one-column move adds and drops
    int terms_ = 0;   // histograms summed to build the window from scratch
    int half_ = 0;
    bool valid_ = false;
};

}  // namespace OZOengine
