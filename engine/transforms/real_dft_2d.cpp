#include "engine/transforms/real_dft_2d.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/simd_level.h"
#include "engine/transforms/double_pair.h"
#include "engine/transforms/streaming_store.h"
#include "platform/parallel.h"

namespace OZOengine {

double** AllocDouble2D(int n1, int n2) {
    auto** rows = static_cast<double**>(std::malloc(sizeof(double*) * size_t(n1 > 0 ? n1 : 1)));
    if (!rows) return nullptr;
    auto* block = static_cast<double*>(TryAllocateImageMemory(sizeof(double) * size_t(n1) * size_t(n2)));
    if (!block) {
        std::free(rows);
        return nullptr;
    }
    for (int k = 0; k < n1; ++k) rows[k] = block + int64_t(k) * n2;
    return rows;
}

void FreeDouble2D(double** a) {
    if (!a) return;
    FreeImageMemory(a[0]);
    std::free(a);
}

namespace {

// Lanes of one batch: rows (second-index pass) or complex columns (first-index pass) transformed
// side by side, element i of lane b at i * kLanes + b, so that every butterfly is a short vector loop.
constexpr int kLanes = RealDftLanes;

// exp(+2 pi i j / n) for j < n/2, and the bit-reversal permutation of n.
struct FftPlan {
    int n = 0;
    std::vector<double> cosine, sine;
    std::vector<int> reversed;
    // Where element j goes in a batch gathered into bit-reversed order: reversed[j] * kLanes.
    std::vector<int64_t> laneAt;

    explicit FftPlan(int size)
        : n(size), cosine(size_t(size / 2 + 1)), sine(size_t(size / 2 + 1)), reversed(size_t(size)),
          laneAt(size_t(size)) {
        for (int j = 0; j <= n / 2; ++j) {
            // Angles in long double keep the table within an ulp of the exact values.
            const long double angle = 2.0L * std::numbers::pi_v<long double> * j / n;
            cosine[size_t(j)] = double(std::cos(angle));
            sine[size_t(j)] = double(std::sin(angle));
        }
        int bits = 0;
        while ((1 << bits) < n) ++bits;
        for (int i = 0; i < n; ++i) {
            int r = 0;
            for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
            reversed[size_t(i)] = r;
            laneAt[size_t(i)] = int64_t(r) * kLanes;
        }
    }
};

// The butterflies over vectors of V::kWidth lanes (GCC vector types: each operation works lane by
// lane and rounds as the scalar one does, so the numbers do not depend on the width). The bodies are
// inlined into one function per instruction set below, which chooses the instructions.
template <int W>
struct Lanes {
    static constexpr int kWidth = W;
    typedef double Type __attribute__((vector_size(W * sizeof(double))));
};

#define OZO_FFT_INLINE inline __attribute__((always_inline))
// The helpers below are always inlined, so no vector ever crosses a call and the warning about the
// calling convention of wide vectors does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
OZO_FFT_INLINE typename V::Type LoadLanes(const double* p) {
    typename V::Type v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
OZO_FFT_INLINE void StoreLanes(double* p, typename V::Type v) {
    __builtin_memcpy(p, &v, sizeof v);
}

template <class V>
OZO_FFT_INLINE typename V::Type SplatLanes(double x) {
    typename V::Type v = {};
    for (int k = 0; k < V::kWidth; ++k) v[k] = x;
    return v;
}

// One radix-4 pass (two radix-2 stages at once, span h) over the groups of 4h elements in
// [begin, end) of every lane.
template <int Sign, class V>
OZO_FFT_INLINE void Radix4Pass(double* __restrict re, double* __restrict im, const FftPlan& plan, int h, int begin,
                               int end) {
    using T = typename V::Type;
    const int n = plan.n;
    const double* cosine = plan.cosine.data();
    const double* sine = plan.sine.data();
    const int stride2 = n / (2 * h), stride4 = n / (4 * h);
    const T turn = SplatLanes<V>(double(Sign)), negTurn = SplatLanes<V>(double(-Sign));
    for (int g = begin; g < end; g += 4 * h) {
        for (int j = 0; j < h; ++j) {
            const double w1r = cosine[j * stride2], w1i = Sign * sine[j * stride2];
            const double w2r = cosine[j * stride4], w2i = Sign * sine[j * stride4];
            double* r0 = re + int64_t(g + j) * kLanes;
            double* i0 = im + int64_t(g + j) * kLanes;
            double* r1 = r0 + int64_t(h) * kLanes;
            double* i1 = i0 + int64_t(h) * kLanes;
            double* r2 = r1 + int64_t(h) * kLanes;
            double* i2 = i1 + int64_t(h) * kLanes;
            double* r3 = r2 + int64_t(h) * kLanes;
            double* i3 = i2 + int64_t(h) * kLanes;
            const T W1r = SplatLanes<V>(w1r), W1i = SplatLanes<V>(w1i);
            const T W2r = SplatLanes<V>(w2r), W2i = SplatLanes<V>(w2i);
            for (int b = 0; b < kLanes; b += V::kWidth) {
                const T x0r = LoadLanes<V>(r0 + b), x0i = LoadLanes<V>(i0 + b);
                const T x1r = LoadLanes<V>(r1 + b), x1i = LoadLanes<V>(i1 + b);
                const T x2r = LoadLanes<V>(r2 + b), x2i = LoadLanes<V>(i2 + b);
                const T x3r = LoadLanes<V>(r3 + b), x3i = LoadLanes<V>(i3 + b);
                const T t1r = W1r * x1r - W1i * x1i, t1i = W1r * x1i + W1i * x1r;
                const T a0r = x0r + t1r, a0i = x0i + t1i;
                const T a1r = x0r - t1r, a1i = x0i - t1i;
                const T t3r = W1r * x3r - W1i * x3i, t3i = W1r * x3i + W1i * x3r;
                const T a2r = x2r + t3r, a2i = x2i + t3i;
                const T a3r = x2r - t3r, a3i = x2i - t3i;
                const T u2r = W2r * a2r - W2i * a2i, u2i = W2r * a2i + W2i * a2r;
                const T u3r = W2r * a3r - W2i * a3i, u3i = W2r * a3i + W2i * a3r;
                // u3 turned by Sign * i.
                const T v3r = negTurn * u3i, v3i = turn * u3r;
                StoreLanes<V>(r0 + b, a0r + u2r);
                StoreLanes<V>(i0 + b, a0i + u2i);
                StoreLanes<V>(r2 + b, a0r - u2r);
                StoreLanes<V>(i2 + b, a0i - u2i);
                StoreLanes<V>(r1 + b, a1r + v3r);
                StoreLanes<V>(i1 + b, a1i + v3i);
                StoreLanes<V>(r3 + b, a1r - v3r);
                StoreLanes<V>(i3 + b, a1i - v3i);
            }
        }
    }
}

// Elements per lane whose early passes run block by block: 256 elements of 8 complex lanes fill
// 32 KB, so those passes stay in the first-level cache instead of streaming the whole batch. The
// next passes run likewise in blocks of 1024 elements (128 KB), which stay in a second-level cache
// of 256 KB or more even where the whole batch (512 KB at 4096) does not.
constexpr int kPassBlock = 256;
constexpr int kOuterPassBlock = 1024;

// The largest power of four h with 4h <= block: the passes of span below it fit in a block.
constexpr int SpansWithin(int block) {
    int h = 1;
    while (4 * h <= block) h *= 4;
    return h;
}

// In-place complex DFT of n elements per lane, input in bit-reversed order, output in natural order,
// exponent of sign Sign, unnormalised. Radix-4 passes and a closing radix-2 pass when n is not a
// power of four. A pass whose groups fit in a block only needs that block's previous pass, so the
// early passes run block after block, in blocks within blocks; the order of the butterflies
// changes, not their numbers.
template <int Sign, class V>
OZO_FFT_INLINE void BatchFftLanes(double* __restrict re, double* __restrict im, const FftPlan& plan) {
    using T = typename V::Type;
    const int n = plan.n;
    const double* cosine = plan.cosine.data();
    const double* sine = plan.sine.data();
    const int block = n < kPassBlock ? n : kPassBlock, outer = n < kOuterPassBlock ? n : kOuterPassBlock;
    const int blocked = SpansWithin(block), outerBlocked = SpansWithin(outer);
    for (int outerFirst = 0; outerFirst < n; outerFirst += outer) {
        for (int first = outerFirst; first < outerFirst + outer; first += block)
            for (int h = 1; h < blocked; h *= 4) Radix4Pass<Sign, V>(re, im, plan, h, first, first + block);
        for (int h = blocked; h < outerBlocked; h *= 4) Radix4Pass<Sign, V>(re, im, plan, h, outerFirst, outerFirst + outer);
    }
    int h = blocked > outerBlocked ? blocked : outerBlocked;
    for (; 4 * h <= n; h *= 4) Radix4Pass<Sign, V>(re, im, plan, h, 0, n);
    if (2 * h == n) {
        for (int j = 0; j < h; ++j) {
            const double wr = cosine[j], wi = Sign * sine[j];
            double* r0 = re + int64_t(j) * kLanes;
            double* i0 = im + int64_t(j) * kLanes;
            double* r1 = r0 + int64_t(h) * kLanes;
            double* i1 = i0 + int64_t(h) * kLanes;
            const T Wr = SplatLanes<V>(wr), Wi = SplatLanes<V>(wi);
            for (int b = 0; b < kLanes; b += V::kWidth) {
                const T x0r = LoadLanes<V>(r0 + b), x0i = LoadLanes<V>(i0 + b);
                const T x1r = LoadLanes<V>(r1 + b), x1i = LoadLanes<V>(i1 + b);
                const T tr = Wr * x1r - Wi * x1i, ti = Wr * x1i + Wi * x1r;
                StoreLanes<V>(r1 + b, x0r - tr);
                StoreLanes<V>(i1 + b, x0i - ti);
                StoreLanes<V>(r0 + b, x0r + tr);
                StoreLanes<V>(i0 + b, x0i + ti);
            }
        }
    }
}

#pragma GCC diagnostic pop

template <int Sign>
void BatchFftBaseline(double* __restrict re, double* __restrict im, const FftPlan& plan) {
    BatchFftLanes<Sign, Lanes<2>>(re, im, plan);
}

// Wider instruction sets where the processor has them. A fused multiply-add rounds once where the
// baseline rounds twice, so contraction stays off: every width gives the same numbers.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define OZO_FFT_WIDE 1
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#pragma GCC target("avx2")
template <int Sign>
void BatchFftAvx2(double* __restrict re, double* __restrict im, const FftPlan& plan) {
    BatchFftLanes<Sign, Lanes<4>>(re, im, plan);
}
#pragma GCC target("avx512f")
template <int Sign>
void BatchFftAvx512(double* __restrict re, double* __restrict im, const FftPlan& plan) {
    BatchFftLanes<Sign, Lanes<8>>(re, im, plan);
}
#pragma GCC pop_options
#endif

// 2 for AVX-512, 1 for AVX2, 0 for the baseline.
int WideLevel() {
#ifdef OZO_FFT_WIDE
    return int(SimdLevelNow());
#else
    return 0;
#endif
}

template <int Sign>
void BatchFft(double* __restrict re, double* __restrict im, const FftPlan& plan) {
#ifdef OZO_FFT_WIDE
    static_assert(kLanes % 8 == 0);
    switch (WideLevel()) {
    case 2: return BatchFftAvx512<Sign>(re, im, plan);
    case 1: return BatchFftAvx2<Sign>(re, im, plan);
    default: break;
    }
#endif
    BatchFftBaseline<Sign>(re, im, plan);
}

// The plan of size n, built once per size up to kKeptPlan and kept (the tables take long-double
// sines and cosines, which cost a serial millisecond at the sizes of images); larger ones afresh.
constexpr int kKeptPlan = 1 << 16;

std::shared_ptr<const FftPlan> PlanOf(int n) {
    if (n > kKeptPlan) return std::make_shared<const FftPlan>(n);
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const FftPlan>> kept;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& plan : kept)
        if (plan->n == n) return plan;
    kept.push_back(std::make_shared<const FftPlan>(n));
    return kept.back();
}

// Rows ahead whose pieces a column batch asks for before it needs them.
constexpr int kPrefetchRows = 48;

// Puts the lanes of a batch into bit-reversed order, a whole lane at a time.
void BitReverseLanes(double* re, double* im, const FftPlan& plan) {
    for (int j = 0; j < plan.n; ++j) {
        const int r = plan.reversed[size_t(j)];
        if (r <= j) continue;
        double* pr = re + int64_t(j) * kLanes;
        double* pi = im + int64_t(j) * kLanes;
        double* qr = re + int64_t(r) * kLanes;
        double* qi = im + int64_t(r) * kLanes;
        for (int b = 0; b < kLanes; ++b) {
            std::swap(pr[b], qr[b]);
            std::swap(pi[b], qi[b]);
        }
    }
}

// Per-thread buffers of one batch.
struct Batch {
    ImageMemory<double> re, im;
    // Stands in for the missing rows of a short last batch, so that the row loops run whole lanes.
    ImageMemory<double> spareRow;
    explicit Batch(int n)
        : re(MakeImageMemory<double>(size_t(n) * kLanes, true)), im(MakeImageMemory<double>(size_t(n) * kLanes, true)),
          spareRow(MakeImageMemory<double>(size_t(n) * 2, true)) {}
};

// Runs work(batch, first, last) over [0, count) in blocks of kLanes, the blocks shared among threads;
// with Batches of 2, work(batches, first, last) over blocks of two batches, batches[0] for the first
// kLanes of [first, last) and batches[1] for the rest.
template <int Batches = 1, class Work>
void ForEachBatch(int count, int bufferLength, Work&& work) {
    constexpr int span = Batches * kLanes;
    const int64_t blocks = (count + span - 1) / span;
    // A thread gets at least about 64K elements: small transforms lose more to starting threads. A
    // call takes four blocks at least, so that its zeroed buffers cost little beside them.
    const int64_t minimum = (int64_t(1) << 16) / (int64_t(span) * bufferLength);
    ozo::ParallelRowsShared(blocks, minimum > 1 ? minimum : 1, [&](int64_t firstBlock, int64_t lastBlock) {
        std::vector<Batch> batches;
        batches.reserve(Batches);
        for (int k = 0; k < Batches; ++k) batches.emplace_back(bufferLength);
        for (int64_t k = firstBlock; k < lastBlock; ++k) {
            const int first = int(k * span), last = first + span < count ? first + span : count;
            if constexpr (Batches == 1) work(batches[0], first, last);
            else work(batches.data(), first, last);
        }
    }, 4);
}

// The streamed forward keeps its work array in blocks of kLanes column pairs: block q holds, row after
// row, the real parts of pairs [q kLanes, (q + 1) kLanes) and then their imaginary parts. The row
// pass then writes runs of 1 KB and the column pass reads each of its batches as one run, where the
// rows of the plain layout lie far apart.
constexpr int kBlockRow = 2 * kLanes;

bool BlockedWork(int n1, int n2, double** a) { return n1 >= 1 && (n2 / 2) % kLanes == 0 && PairAligned(a[0]); }

double* BlockRow(double** a, int n1, int q, int k) { return a[0] + (int64_t(q) * n1 + k) * kBlockRow; }

// Second index, forward: every row becomes its packed real DFT of length n2, in the
// blocked layout when blocked is set.
void RowsForward(int n1, int n2, double** a, const FftPlan& plan, const FftPlan& split,
                 const RealDftForwardStreams* streams, bool blocked) {
    const int m = n2 / 2;
    // The transform, the split and the output of a filled batch.
    auto finish = [&](Batch& batch, int first, int last) {
        double* re = batch.re.get();
        double* im = batch.im.get();
        const int lanes = last - first;
        BatchFft<1>(re, im, plan);
        // Z = FFT of (even + i odd); X_k = E_k + w^k O_k with E, O recovered from Z_k and Z_(m-k).
        for (int k = 1; 2 * k <= m; ++k) {
            const int c = m - k;
            const double wr = split.cosine[size_t(k)], wi = split.sine[size_t(k)];
            double* zr = re + int64_t(k) * kLanes;
            double* zi = im + int64_t(k) * kLanes;
            double* cr = re + int64_t(c) * kLanes;
            double* ci = im + int64_t(c) * kLanes;
            const Pair Wr = Pair::Splat(wr), Wi = Pair::Splat(wi);
            const Pair half = Pair::Splat(0.5), negHalf = Pair::Splat(-0.5), negOne = Pair::Splat(-1.0);
            for (int b = 0; b < kLanes; b += 2) {
                const Pair zkr = Pair::Load(zr + b), zki = Pair::Load(zi + b);
                const Pair zcr = Pair::Load(cr + b), zci = Pair::Load(ci + b);
                const Pair er = half * (zkr + zcr), ei = half * (zki - zci);
                const Pair orr = half * (zki + zci), oi = negHalf * (zkr - zcr);
                const Pair tr = Wr * orr - Wi * oi, ti = Wr * oi + Wi * orr;
                (er + tr).Store(zr + b);
                (ei + ti).Store(zi + b);
                (er - tr).Store(cr + b);
                (negOne * (ei - ti)).Store(ci + b);
            }
        }
        const bool streamed = int64_t(n1) * n2 >= kStreamedDoubles;
        if (blocked) {
            for (int b = 0; b < kLanes; ++b) {
                const double sum = re[b] + im[b], difference = re[b] - im[b];
                re[b] = sum;
                im[b] = difference;
            }
            // Each row of a block from pairs p and p + 1 of two neighbouring lanes at a time.
            for (int q = 0; q < m / kLanes; ++q) {
                const double* r = re + int64_t(q) * kLanes * kLanes;
                const double* i = im + int64_t(q) * kLanes * kLanes;
                for (int b = 0; b < lanes; ++b) {
                    double* row = BlockRow(a, n1, q, first + b);
                    const int even = b & ~1;
                    for (int p = 0; p < kLanes; p += 2) {
                        const Pair x = Pair::Load(r + p * kLanes + even), y = Pair::Load(r + (p + 1) * kLanes + even);
                        const Pair u = Pair::Load(i + p * kLanes + even), v = Pair::Load(i + (p + 1) * kLanes + even);
                        const Pair real = b & 1 ? Pair::Seconds(x, y) : Pair::Firsts(x, y);
                        const Pair imaginary = b & 1 ? Pair::Seconds(u, v) : Pair::Firsts(u, v);
                        if (streamed) {
                            real.Stream(row + p);
                            imaginary.Stream(row + kLanes + p);
                        } else {
                            real.Store(row + p);
                            imaginary.Store(row + kLanes + p);
                        }
                    }
                }
            }
            if (streamed) StreamFence();
            return;
        }
        double* out[kLanes];
        bool aligned = true;
        for (int b = 0; b < kLanes; ++b) {
            out[b] = b < lanes ? a[first + b] : batch.spareRow.get();
            out[b][0] = re[b] + im[b];
            out[b][1] = re[b] - im[b];
            aligned = aligned && PairAligned(out[b]);
        }
        if (!aligned) {
            for (int k = 1; k < m; ++k)
                for (int b = 0; b < kLanes; ++b) {
                    out[b][2 * k] = re[int64_t(k) * kLanes + b];
                    out[b][2 * k + 1] = im[int64_t(k) * kLanes + b];
                }
            return;
        }
        // Row after row, each a run of whole pairs (streams interleaved pair by pair fill the
        // write-combining buffers far more slowly). A large array is read again only by the column
        // pass, long after the caches have moved on, so it goes straight to memory.
        for (int b = 0; b < kLanes; ++b) {
            double* row = out[b];
            const double* r = re + (b & ~1);
            const double* i = im + (b & ~1);
            for (int64_t k = 1; k < m; ++k) {
                const Pair x = Pair::Load(r + k * kLanes), y = Pair::Load(i + k * kLanes);
                const Pair v = b & 1 ? Pair::Seconds(x, y) : Pair::Firsts(x, y);
                if (streamed) v.Stream(row + 2 * k);
                else v.Store(row + 2 * k);
            }
        }
        if (streamed) StreamFence();
    };
    if (streams) {
        // Two batches share a fill, which then reads whole lines of a source's rows.
        ForEachBatch<2>(n1, m, [&](Batch* batches, int first, int last) {
            double* re[2] = {batches[0].re.get(), batches[1].re.get()};
            double* im[2] = {batches[0].im.get(), batches[1].im.get()};
            streams->FillRows(first, last, re, im, plan.laneAt.data());
            for (int half = 0; half < 2 && first + half * kLanes < last; ++half) {
                const int from = first + half * kLanes, to = from + kLanes < last ? from + kLanes : last;
                if (to - from < kLanes)
                    for (int64_t j = 0; j < m; ++j)
                        for (int b = to - from; b < kLanes; ++b) re[half][j * kLanes + b] = im[half][j * kLanes + b] = 0.0;
                finish(batches[half], from, to);
            }
        });
        return;
    }
    ForEachBatch(n1, m, [&](Batch& batch, int first, int last) {
        double* re = batch.re.get();
        double* im = batch.im.get();
        const int lanes = last - first;
        const double* rows[kLanes];
        for (int b = 0; b < kLanes; ++b) rows[b] = b < lanes ? a[first + b] : batch.spareRow.get();
        // Gathered straight into bit-reversed order, a whole lane of the buffer at a time.
        for (int j = 0; j < m; ++j) {
            const int64_t at = plan.laneAt[size_t(j)];
            for (int b = 0; b < kLanes; ++b) {
                re[at + b] = rows[b][2 * j];
                im[at + b] = rows[b][2 * j + 1];
            }
        }
        finish(batch, first, last);
    });
}

// Second index, inverse: every packed row becomes (n2/2) times its real sequence.
void RowsInverse(int n1, int n2, double** a, const FftPlan& plan, const FftPlan& split) {
    const int m = n2 / 2;
    ForEachBatch(n1, m, [&](Batch& batch, int first, int last) {
        double* re = batch.re.get();
        double* im = batch.im.get();
        const int lanes = last - first;
        double* rows[kLanes];
        for (int b = 0; b < kLanes; ++b) {
            rows[b] = b < lanes ? a[first + b] : batch.spareRow.get();
            re[b] = 0.5 * (rows[b][0] + rows[b][1]);
            im[b] = 0.5 * (rows[b][0] - rows[b][1]);
        }
        for (int k = 1; k < m; ++k)
            for (int b = 0; b < kLanes; ++b) {
                re[int64_t(k) * kLanes + b] = rows[b][2 * k];
                im[int64_t(k) * kLanes + b] = rows[b][2 * k + 1];
            }
        for (int k = 1; 2 * k <= m; ++k) {
            const int c = m - k;
            const double wr = split.cosine[size_t(k)], wi = split.sine[size_t(k)];
            double* xr = re + int64_t(k) * kLanes;
            double* xi = im + int64_t(k) * kLanes;
            double* cr = re + int64_t(c) * kLanes;
            double* ci = im + int64_t(c) * kLanes;
            const Pair Wr = Pair::Splat(wr), Wi = Pair::Splat(wi);
            const Pair half = Pair::Splat(0.5);
            for (int b = 0; b < kLanes; b += 2) {
                const Pair xkr = Pair::Load(xr + b), xki = Pair::Load(xi + b);
                const Pair xcr = Pair::Load(cr + b), xci = Pair::Load(ci + b);
                const Pair er = half * (xkr + xcr), ei = half * (xki - xci);
                const Pair dr = half * (xkr - xcr), di = half * (xki + xci);
                // O = conj(w) D; Z_k = E + i O, Z_(m-k) = conj(E) + i conj(O).
                const Pair orr = Wr * dr + Wi * di, oi = Wr * di - Wi * dr;
                (er - oi).Store(xr + b);
                (ei + orr).Store(xi + b);
                (er + oi).Store(cr + b);
                (orr - ei).Store(ci + b);
            }
        }
        BitReverseLanes(re, im, plan);
        BatchFft<-1>(re, im, plan);
        for (int j = 0; j < m; ++j)
            for (int b = 0; b < kLanes; ++b) {
                rows[b][2 * j] = re[int64_t(j) * kLanes + b];
                rows[b][2 * j + 1] = im[int64_t(j) * kLanes + b];
            }
    });
}

// First index: the complex DFT of length n1 of every column pair (a[.][2c], a[.][2c+1]). The forward
// pass then separates the transforms of the two real columns of pair 0 (k2 = 0 and k2 = n2/2), which
// it carried as one complex column, and hands its pairs to the streams when there are any.
template <int Sign>
void Columns(int n1, int n2, double** a, const FftPlan& plan, const RealDftForwardStreams* streams = nullptr,
             bool blocked = false) {
    ForEachBatch(n2 / 2, n1, [&](Batch& batch, int first, int last) {
        double* re = batch.re.get();
        double* im = batch.im.get();
        const int lanes = last - first;
        if (blocked) {
            const double* block = BlockRow(a, n1, first / kLanes, 0);
            for (int k = 0; k < n1; ++k) {
                const double* in = block + int64_t(k) * kBlockRow;
                const int64_t at = plan.laneAt[size_t(k)];
                for (int p = 0; p < kLanes; p += 2) {
                    Pair::Load(in + p).Store(re + at + p);
                    Pair::Load(in + kLanes + p).Store(im + at + p);
                }
            }
        } else {
            for (int k = 0; k < n1; ++k) {
                const double* in = a[k] + 2 * first;
                // The rows lie far apart, where the processor's own prefetching does not follow.
                if (k + kPrefetchRows < n1) {
                    __builtin_prefetch(a[k + kPrefetchRows] + 2 * first);
                    __builtin_prefetch(a[k + kPrefetchRows] + 2 * first + kLanes);
                }
                const int64_t at = plan.laneAt[size_t(k)];
                for (int b = 0; b < lanes; ++b) {
                    re[at + b] = in[2 * b];
                    im[at + b] = in[2 * b + 1];
                }
            }
        }
        BatchFft<Sign>(re, im, plan);
        if (Sign > 0 && first == 0)
            for (int i = 1; i < n1 / 2; ++i) {
                double* ri = re + int64_t(i) * kLanes;
                double* rj = re + int64_t(n1 - i) * kLanes;
                double* ii = im + int64_t(i) * kLanes;
                double* ij = im + int64_t(n1 - i) * kLanes;
                *rj = 0.5 * (*ri - *rj);
                *ri -= *rj;
                *ij = 0.5 * (*ii + *ij);
                *ii -= *ij;
            }
        if (streams) {
            streams->TakeColumns(first, last, re, im);
            return;
        }
        for (int k = 0; k < n1; ++k) {
            double* out = a[k] + 2 * first;
            const int64_t at = int64_t(k) * kLanes;
            for (int b = 0; b < lanes; ++b) {
                out[2 * b] = re[at + b];
                out[2 * b + 1] = im[at + b];
            }
        }
    });
}

}  // namespace

void RealDft2D(int n1, int n2, int isgn, double** a) {
    const auto rowPlan = PlanOf(n2 / 2), splitPlan = PlanOf(n2), columnPlan = PlanOf(n1);
    const FftPlan& rows = *rowPlan;
    const FftPlan& split = *splitPlan;
    const FftPlan& columns = *columnPlan;
    if (isgn >= 0) {
        RowsForward(n1, n2, a, rows, split, nullptr, false);
        Columns<1>(n1, n2, a, columns);
    } else {
        for (int i = 1; i < n1 / 2; ++i) {
            const int j = n1 - i;
            const double r = a[i][0], s = a[j][0];
            a[i][0] = r + s;
            a[j][0] = r - s;
            const double p = a[i][1], q = a[j][1];
            a[i][1] = p + q;
            a[j][1] = q - p;
        }
        Columns<-1>(n1, n2, a, columns);
        RowsInverse(n1, n2, a, rows, split);
    }
}

void RealDft2DForward(int n1, int n2, double** a, const RealDftForwardStreams& streams) {
    const auto rowPlan = PlanOf(n2 / 2), splitPlan = PlanOf(n2), columnPlan = PlanOf(n1);
    const FftPlan& rows = *rowPlan;
    const FftPlan& split = *splitPlan;
    const FftPlan& columns = *columnPlan;
    const bool blocked = BlockedWork(n1, n2, a);
    RowsForward(n1, n2, a, rows, split, &streams, blocked);
    Columns<1>(n1, n2, a, columns, &streams, blocked);
}

}  // namespace OZOengine
