#include "engine/morphology/skeleton.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/work_list.h"

namespace OZOengine {

namespace {

std::array<uint8_t, 256> TableDeleting(std::initializer_list<int> deleted) {
    std::array<uint8_t, 256> table;
    table.fill(1);
    for (int index : deleted) table[size_t(index)] = 0;
    return table;
}

// A framed copy of a mask: (height + 2) x (width + 2), foreground 1, the frame `frame`.
std::vector<uint8_t> Framed(const uint8_t* source, int height, int width, uint8_t frame) {
    const int64_t stride = int64_t(width) + 2;
    std::vector<uint8_t> framed(size_t((int64_t(height) + 2) * stride), frame);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source + int64_t(y) * width;
        uint8_t* out = framed.data() + (int64_t(y) + 1) * stride + 1;
        for (int x = 0; x < width; ++x) out[x] = in[x] != 0;
    }
    return framed;
}

// The inner part of a framed copy, foreground as 1.
void WriteInner(const uint8_t* framed, int height, int width, uint8_t* destination, uint8_t bit) {
    const int64_t stride = int64_t(width) + 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = framed + (int64_t(y) + 1) * stride + 1;
        uint8_t* out = destination + int64_t(y) * width;
        for (int x = 0; x < width; ++x) out[x] = (in[x] & bit) != 0;
    }
}

// The ring up-left, up, up-right, right, down-right, down, down-left, left, as offsets.
std::array<int64_t, 8> Ring(int64_t s) { return {-s - 1, -s, -s + 1, 1, s + 1, s, s - 1, -1}; }

// Bit i set when ring neighbour i has the low bit set.
int RingMask(const uint8_t* s, int64_t p, const std::array<int64_t, 8>& ring) {
    int mask = 0;
    for (int i = 0; i < 8; ++i) mask |= (s[p + ring[size_t(i)]] & 1) << i;
    return mask;
}

constexpr int RotateLeft8(int v, int by) { return ((v << by) | (v >> (8 - by))) & 0xff; }

// `run` (1, 3 or 7) of neighbours one after the other around the ring, up-left following left.
bool IsRingRun(int mask, int run) {
    for (int i = 0; i < 8; ++i)
        if (mask == RotateLeft8(run, i)) return true;
    return false;
}

}  // namespace

const std::array<uint8_t, 256>& ThinningTable(int subPass) {
    static const std::array<uint8_t, 256> first =
        TableDeleting({3, 6, 7, 12, 14, 15, 24, 48, 56, 96, 112, 120, 129, 131, 135, 143, 192, 193, 195, 199, 207,
                       224, 225, 227, 231, 240, 241, 243, 248, 249});
    static const std::array<uint8_t, 256> second =
        TableDeleting({3, 6, 7, 12, 14, 15, 24, 28, 30, 31, 48, 56, 60, 62, 63, 96, 112, 120, 124, 126, 129, 131,
                       135, 143, 159, 192, 224, 240, 248, 252});
    return subPass == 0 ? first : second;
}


// Only foreground pixels next to background can go (index 255 always stays), and a pixel that a
// sub-pass kept stays kept by that sub-pass's table until a neighbour goes. So each sub-pass decides
// only the pixels whose neighbourhood changed since its table last saw them: at the start every
// pixel touching background, later the neighbours of deleted pixels. It deletes exactly what a
// sub-pass over the whole image deletes. Decisions of a sub-pass all read the state before it, so
// their order does not matter.
int ThinToSkeleton(const uint8_t* source, int height, int width, uint8_t* destination) {
    try {
        // Bit 0: foreground; bit 1 + t: waiting for sub-pass t.
        constexpr uint8_t kWaiting[2] = {2, 4};
        const int64_t stride = int64_t(width) + 2;
        std::vector<uint8_t> s = Framed(source, height, width, 0);
        const std::array<int64_t, 8> ring = Ring(stride);
        std::vector<int64_t> waiting[2], deleted;
        std::vector<uint8_t> decisions;
        for (int y = 1; y <= height; ++y) {
            for (int64_t p = y * stride + 1; p <= y * stride + width; ++p) {
                if (s[size_t(p)] && ThinningIndex(s.data(), p, stride) != 255) {
                    s[size_t(p)] |= kWaiting[0] | kWaiting[1];
                    waiting[0].push_back(p);
                    waiting[1].push_back(p);
                }
            }
        }
        int64_t roundDeleted = 0;
        for (int pass = 0;; pass ^= 1) {
            const std::array<uint8_t, 256>& table = ThinningTable(pass);
            std::vector<int64_t>& list = waiting[pass];
            decisions.resize(list.size());
            // Serial: a sub-pass is short, and a thread team per sub-pass costs more than it saves
            // on a busy machine.
            for (size_t i = 0; i < list.size(); ++i) {
                const int64_t p = list[i];
                // Pixels deleted since they were listed stay deleted.
                decisions[i] = (s[size_t(p)] & 1) ? table[size_t(ThinningIndex(s.data(), p, stride))] : 2;
            }
            deleted.clear();
            for (size_t i = 0; i < list.size(); ++i) {
                uint8_t& v = s[size_t(list[i])];
                if (decisions[i] == 0) {
                    deleted.push_back(list[i]);
                    v = 0;
                } else {
                    v &= uint8_t(~kWaiting[pass]);
                }
            }
            list.clear();
            for (int64_t p : deleted) {
                for (int64_t offset : ring) {
                    uint8_t& q = s[size_t(p + offset)];
                    if (!(q & 1)) continue;
                    for (int t = 0; t < 2; ++t) {
                        if (!(q & kWaiting[t])) {
                            q |= kWaiting[t];
                            waiting[t].push_back(p + offset);
                        }
                    }
                }
            }
            // A whole round (both sub-passes) without a deletion ends the thinning.
            if (pass == 0) {
                roundDeleted = int64_t(deleted.size());
            } else if (roundDeleted + int64_t(deleted.size()) == 0) {
                break;
            }
        }
        WriteInner(s.data(), height, width, destination, 1);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
}

int PruneKernel(const uint8_t* source, int height, int width, uint8_t* destination) {
    constexpr uint8_t kRecorded = 2;
    std::vector<uint8_t> s;
    try {
        s = Framed(source, height, width, 1);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
    try {
        const int64_t stride = int64_t(width) + 2;
        const std::array<int64_t, 8> ring = Ring(stride);
        auto neighbours = [&](int64_t p) { return std::popcount(unsigned(RingMask(s.data(), p, ring))); };
        // Deleting only lowers the neighbour counts of the others, so every order of deletion ends
        // in the same image: a work list reaches the repeated passes' result in one sweep.
        WorkList<int64_t> work;
        for (int y = 1; y <= height; ++y) {
            for (int64_t p = y * stride + 1; p <= y * stride + width; ++p) {
                if (s[size_t(p)] && RingMask(s.data(), p, ring) != 0xff) {
                    s[size_t(p)] |= kRecorded;
                    if (neighbours(p) < 2) work.push_back(p);
                }
            }
        }
        while (!work.empty()) {
            const int64_t p = work.back();
            work.pop_back();
            if (!(s[size_t(p)] & 1) || neighbours(p) >= 2) continue;
            s[size_t(p)] = 0;
            for (int64_t offset : ring)
                if (s[size_t(p + offset)] == (1 | kRecorded)) work.push_back(p + offset);
        }
        WriteInner(s.data(), height, width, destination, 1);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTE_POINTERS;
    }
}

int PruneNonClosedKernel(const uint8_t* source, int height, int width, uint8_t* destination) {
    constexpr int kRounds = 11;
    try {
        std::vector<uint8_t> s = Framed(source, height, width, 1);
        std::vector<uint8_t> previous(size_t(int64_t(height) * width)), current(previous.size());
        std::vector<int64_t> stack;
        stack.reserve(size_t(width) + size_t(height));
        const int64_t stride = int64_t(width) + 2;
        const std::array<int64_t, 8> ring = Ring(stride);
        for (int round = 0; round < kRounds; ++round) {
            for (int y = 1; y <= height; ++y) {
                for (int64_t p = y * stride + 1; p <= y * stride + width; ++p) {
                    if (!s[size_t(p)]) continue;
                    const int mask = RingMask(s.data(), p, ring);
                    if (mask == 0) s[size_t(p)] = 0;
                    else if (IsRingRun(mask, 1) || IsRingRun(mask, 3) || IsRingRun(mask, 7)) stack.push_back(p);
                }
            }
            while (!stack.empty()) {
                int64_t p = stack.back();
                // Each step deletes the pixel it stands on, so a trace ends.
                for (;;) {
                    const int mask = RingMask(s.data(), p, ring);
                    const int count = std::popcount(unsigned(mask));
                    if (count == 0 || (count == 3 && IsRingRun(mask, 7))) {
                        s[size_t(p)] = 0;
                        break;
                    }
                    if (count == 1) {
                        s[size_t(p)] = 0;
                        p += ring[size_t(std::countr_zero(unsigned(mask)))];
                    } else if (count == 2 && IsRingRun(mask, 3)) {
                        s[size_t(p)] = 0;
                        // Of two neighbours next to each other around the ring, one is an edge
                        // neighbour (odd place in the ring).
                        p += ring[size_t(std::countr_zero(unsigned(mask & 0xaa)))];
                    } else {
                        break;
                    }
                }
                stack.pop_back();
            }
            WriteInner(s.data(), height, width, current.data(), 1);
            if (round > 0 && current == previous) break;
            previous.swap(current);
        }
        // The destination is written once, when nothing can fail any more.
        std::memcpy(destination, previous.data(), previous.size());
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
}

}  // namespace OZOengine
