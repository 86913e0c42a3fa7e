#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace OZOengine {

// Which windows along a row of rank positions hold a zero of one sign: the extreme modes take a zero
// result's sign from the window, not from the list node, whose sign follows the window's history.
// Every step is a branch-free pass over a row of bytes. A framed row is marked once ("this cell is
// the zero"); each distinct vertical run of the mask's columns is OR-ed down over those marks, and the
// runs are OR-ed across the mask's columns. Rows without a zero result cost one scan of the results.
template <class T>
class ZeroSignWindow {
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    static constexpr Bits kSign = Bits(1) << (8 * sizeof(T) - 1);

public:
    // Window cell (i, j) of rank position (p, q) lies at framed (p + i, q + j). `negative`: look for
    // -0 (the minimum) rather than +0 (the maximum).
    ZeroSignWindow(const uint8_t* mask, int maskHeight, int maskWidth, int64_t framedStride, int cols, bool negative)
        : maskHeight_(maskHeight), stride_(framedStride), cols_(cols), span_(int64_t(cols) + maskWidth - 1),
          pattern_(negative ? kSign : 0), rowUsed_(size_t(maskHeight), 0) {
        static_assert(std::is_floating_point_v<T> && sizeof(Bits) == sizeof(T));
        for (int j = 0; j < maskWidth; ++j) {
            for (int i = 0; i < maskHeight;) {
                if (mask[int64_t(i) * maskWidth + j] != 1) {
                    ++i;
                    continue;
                }
                const int top = i;
                while (i < maskHeight && mask[int64_t(i) * maskWidth + j] == 1) rowUsed_[size_t(i++)] = 1;
                size_t run = 0;
                while (run < runs_.size() && !(runs_[run].top == top && runs_[run].length == i - top)) ++run;
                if (run == runs_.size()) runs_.push_back({top, i - top});
                across_.push_back({j, int(run)});
            }
        }
    }

    // Gives each zero in out (the cols results of rank position row p) the sign its window calls
    // for: with `negative`, -0 when the window holds a -0 and +0 otherwise; else +0 when it holds a
    // +0 and -0 otherwise.
    void Mend(const T* framed, int64_t p, T* out) {
        if (across_.empty()) return;
        // Locals throughout: the byte stores could otherwise alias the members and keep the loops scalar.
        const int cols = cols_;
        const int64_t span = span_;
        unsigned anyZero = 0;
        for (int q = 0; q < cols; ++q) anyZero |= unsigned(Bits(ToBits(out[q]) << 1) == 0);
        if (!anyZero) return;
        if (marks_.empty()) {
            marks_.assign(size_t(maskHeight_) * size_t(span), 0);
            markedRow_.assign(size_t(maskHeight_), -1);
            runMarks_.assign(runs_.size() * size_t(span), 0);
            found_.assign(size_t(cols), 0);
        }
        for (int i = 0; i < maskHeight_; ++i)
            if (rowUsed_[size_t(i)]) MarkRow(framed, p + i);
        for (size_t r = 0; r < runs_.size(); ++r) {
            const Run run = runs_[r];
            uint8_t* down = runMarks_.data() + r * size_t(span);
            std::memcpy(down, Marks(p + run.top), size_t(span));
            for (int i = 1; i < run.length; ++i) {
                const uint8_t* m = Marks(p + run.top + i);
                for (int64_t c = 0; c < span; ++c) down[c] |= m[c];
            }
        }
        uint8_t* found = found_.data();
        std::memcpy(found, RunMarks(across_[0].run) + across_[0].column, size_t(cols));
        for (size_t k = 1; k < across_.size(); ++k) {
            const uint8_t* m = RunMarks(across_[k].run) + across_[k].column;
            for (int q = 0; q < cols; ++q) found[q] |= m[q];
        }
        // A zero result takes the looked-for sign when its window holds that zero, the other one otherwise.
        const Bits whenFound = pattern_, whenMissing = pattern_ ^ kSign;
        for (int q = 0; q < cols; ++q) {
            const Bits b = ToBits(out[q]);
            const Bits zero = found[q] ? whenFound : whenMissing;
            out[q] = FromBits(Bits(b << 1) == 0 ? zero : b);
        }
    }

private:
    struct Run {
        int top, length;
    };
    struct Across {
        int column, run;
    };

    static Bits ToBits(T v) {
        Bits b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    static T FromBits(Bits b) {
        T v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    }
    uint8_t* Marks(int64_t row) { return marks_.data() + size_t(row % maskHeight_) * size_t(span_); }
    const uint8_t* RunMarks(int run) const { return runMarks_.data() + size_t(run) * size_t(span_); }

    // Rows of the window stay marked while it moves down, each in its slot of a ring.
    void MarkRow(const T* framed, int64_t row) {
        int64_t& held = markedRow_[size_t(row % maskHeight_)];
        if (held == row) return;
        held = row;
        const T* in = framed + row * stride_;
        uint8_t* m = Marks(row);
        const int64_t span = span_;
        const Bits pattern = pattern_;
        for (int64_t c = 0; c < span; ++c) m[c] = uint8_t(ToBits(in[c]) == pattern);
    }

    int maskHeight_;
    int64_t stride_;
    int cols_;
    int64_t span_;
    Bits pattern_;
    std::vector<uint8_t> rowUsed_;
    std::vector<Run> runs_;
    std::vector<Across> across_;
    std::vector<uint8_t> marks_, runMarks_, found_;
    std::vector<int64_t> markedRow_;
};

}  // namespace OZOengine
