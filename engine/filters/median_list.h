#pragma once
#include <cstddef>
#include <cstring>

namespace OZOengine {

// Sorted list of the distinct values of a window with their counts, in a fixed node array: nothing is
// allocated while the window moves. The operations answer 0, or -1 when the window's contract is
// broken (more values than nodes, a value leaving that never entered: a NaN), which the kernels turn
// into their own statuses.
template <class T>
class OZO_FixedSizeHistoList {
public:
    struct Node {
        int previous = -1;
        T value = T(0);
        int count = 0;
        int next = -1;
    };

    explicit OZO_FixedSizeHistoList(int c)
        : capacity(c), nodes(new Node[static_cast<size_t>(c) + 1]), freeStack(new int[static_cast<size_t>(c) + 2]) {
        for (int i = 0; i < c + 2; ++i) freeStack[i] = i;
    }
    OZO_FixedSizeHistoList(const OZO_FixedSizeHistoList&) = delete;
    OZO_FixedSizeHistoList& operator=(const OZO_FixedSizeHistoList&) = delete;
    virtual ~OZO_FixedSizeHistoList() {
        delete[] nodes;
        delete[] freeStack;
    }

    [[nodiscard]] int InsertBeforeCursor(T value) {
        const int k = TakeNode(value);
        if (k < 0) return -1;
        Node& at = nodes[cursor];
        nodes[k].previous = at.previous;
        nodes[k].next = cursor;
        if (at.previous >= 0) nodes[at.previous].next = k;
        at.previous = k;
        if (head == cursor) head = k;
        return 0;
    }
    [[nodiscard]] int InsertAfterCursor(T value) {
        const int k = TakeNode(value);
        if (k < 0) return -1;
        if (cursor < 0) return 0;  // empty list: the caller makes it head and tail
        Node& at = nodes[cursor];
        nodes[k].previous = cursor;
        nodes[k].next = at.next;
        if (at.next >= 0) nodes[at.next].previous = k;
        at.next = k;
        if (tail == cursor) tail = k;
        return 0;
    }
    void RemoveCursorNode() {
        --nodesInUse;
        freeStack[nodesInUse] = cursor;
        Node& at = nodes[cursor];
        if (at.previous >= 0) nodes[at.previous].next = at.next;
        if (at.next >= 0) nodes[at.next].previous = at.previous;
        if (head == cursor) head = at.next;
        if (tail == cursor) tail = at.previous;
        at.previous = at.next = -1;
        at.count = 0;
    }
    [[nodiscard]] int CopyFrom(const OZO_FixedSizeHistoList& other) {
        if (other.capacity != capacity) return -1;
        nodesInUse = other.nodesInUse;
        head = other.head;
        tail = other.tail;
        median = other.median;
        cursor = other.cursor;
        for (int i = 0; i <= capacity; ++i) nodes[i] = other.nodes[i];
        std::memcpy(freeStack, other.freeStack, sizeof(int) * (static_cast<size_t>(capacity) + 2));
        return 0;
    }

    int capacity;
    Node* nodes;
    int* freeStack;
    int nodesInUse = 0;
    int head = -1;
    int median = -1;
    int tail = -1;
    int cursor = 0;

private:
    int TakeNode(T value) {
        // The node array holds capacity + 1 nodes; a caller that breaks the window contract gets -1.
        if (nodesInUse > capacity) return -1;
        const int k = freeStack[nodesInUse++];
        nodes[k].previous = nodes[k].next = -1;
        nodes[k].value = value;
        nodes[k].count = 1;
        return k;
    }
};

// Window histogram of n values of a 32-bit, float or double plane; tracks the median (rank floor(n/2)).
template <class T>
class FixedSizeMedHistoS {
public:
    explicit FixedSizeMedHistoS(int n)
        : windowSize(n), list(new OZO_FixedSizeHistoList<T>(n + 1)), scratch(new int[static_cast<size_t>(n > 0 ? n : 1)]()) {}
    FixedSizeMedHistoS(const FixedSizeMedHistoS& other) : FixedSizeMedHistoS(other.windowSize) {
        (void)list->CopyFrom(*other.list);  // the same window size: the same capacity
        medianPosition = other.medianPosition;
    }
    FixedSizeMedHistoS& operator=(const FixedSizeMedHistoS&) = delete;
    virtual ~FixedSizeMedHistoS() {
        delete list;
        delete[] scratch;
    }

    [[nodiscard]] int Insert(T v) {
        OZO_FixedSizeHistoList<T>& s = *list;
        auto* nodes = s.nodes;
        s.cursor = s.head;
        if (s.head < 0) {
            if (s.InsertAfterCursor(v)) return -1;
            s.head = s.tail = s.freeStack[s.nodesInUse - 1];
            return 0;
        }
        if (v < nodes[s.head].value) return s.InsertBeforeCursor(v);
        if (s.median >= 0 && nodes[s.median].value < v) s.cursor = s.median;
        while (nodes[s.cursor].value < v) {
            if (nodes[s.cursor].next < 0) {
                s.cursor = s.tail;
                return s.InsertAfterCursor(v);
            }
            s.cursor = nodes[s.cursor].next;
        }
        if (nodes[s.cursor].value == v) {
            ++nodes[s.cursor].count;
            return 0;
        }
        return s.InsertBeforeCursor(v);
    }

    [[nodiscard]] int Remove(T v) {
        OZO_FixedSizeHistoList<T>& s = *list;
        auto* nodes = s.nodes;
        s.cursor = (s.median < 0 || v < nodes[s.median].value) ? s.head : s.median;
        while (s.cursor >= 0 && !(nodes[s.cursor].value == v)) s.cursor = nodes[s.cursor].next;
        if (s.cursor < 0) return -1;
        if (--nodes[s.cursor].count == 0) s.RemoveCursorNode();
        return 0;
    }

    [[nodiscard]] int FindMedian() {
        OZO_FixedSizeHistoList<T>& s = *list;
        const int half = windowSize / 2;
        int sum = 0;
        int last = -1;
        for (int k = s.head; k >= 0; k = s.nodes[k].next) {
            sum += s.nodes[k].count;
            if (sum > half) {
                s.median = k;
                medianPosition = sum - half;
                return 0;
            }
            last = k;
        }
        if (last < 0 || s.nodes[last].previous < 0) return -1;
        s.median = s.nodes[last].previous;
        medianPosition = 1;
        return 0;
    }

    T MedianValue() const { return list->nodes[list->median].value; }
    T MinimumValue() const { return list->nodes[list->head].value; }
    T MaximumValue() const { return list->nodes[list->tail].value; }

    int windowSize;
    OZO_FixedSizeHistoList<T>* list;
    int medianPosition = -1;
    int* scratch;
};

template <class T>
[[nodiscard]] int FillFixedSizeMedHisto(const T* base, const int* offsets, int count, FixedSizeMedHistoS<T>& h) {
    for (int k = 0; k < count; ++k)
        if (h.Insert(base[offsets[k]])) return -1;
    return 0;
}

// Moves the window and keeps the median: the six cases of the 8- and 16-bit histogram, with the next
// non-empty bin read as the next node. A NaN matches none of the cases.
template <class T>
[[nodiscard]] int SlideFixedSizeMedHisto(const T* enteringBase, const T* leavingBase, const int* enteringOffsets,
                                         const int* leavingOffsets, int pairCount, FixedSizeMedHistoS<T>& h) {
    OZO_FixedSizeHistoList<T>& s = *h.list;
    auto* nodes = s.nodes;
    for (int k = 0; k < pairCount; ++k) {
        const T e = enteringBase[enteringOffsets[k]];
        const T l = leavingBase[leavingOffsets[k]];
        if (e == l) continue;
        const T a = nodes[s.median].value;
        const bool leavesMedian = l == a;
        if (!leavesMedian && h.Remove(l)) return -1;
        if (h.Insert(e)) return -1;
        const int b = nodes[s.median].count;
        int& pos = h.medianPosition;
        if (leavesMedian) {
            if (e > a) {
                if (pos == 1) {
                    s.median = nodes[s.median].next;
                    pos = nodes[s.median].count;
                } else {
                    --pos;
                }
            } else if (e < a && pos == b) {
                s.median = nodes[s.median].previous;
                pos = 1;
            }
            if (h.Remove(l)) return -1;
        } else if (e > a && l < a) {
            if (pos > 1) {
                --pos;
            } else {
                s.median = nodes[s.median].next;
                pos = nodes[s.median].count;
            }
        } else if (e == a && l > a) {
            ++pos;
        } else if (e < a && l > a) {
            if (pos < b) {
                ++pos;
            } else {
                s.median = nodes[s.median].previous;
                pos = 1;
            }
        }
    }
    return 0;
}

// Moves the window without tracking the median; minimum and maximum are the head and tail values.
template <class T>
[[nodiscard]] int ReplaceFixedSizeMedHisto(const T* enteringBase, const T* leavingBase, const int* enteringOffsets,
                                           const int* leavingOffsets, int pairCount, FixedSizeMedHistoS<T>& h) {
    OZO_FixedSizeHistoList<T>& s = *h.list;
    for (int k = 0; k < pairCount; ++k) {
        const T e = enteringBase[enteringOffsets[k]];
        const T l = leavingBase[leavingOffsets[k]];
        if (e == l) continue;
        s.median = s.head;
        if (h.Remove(l)) return -1;
        // The removal may have freed the head node; the insertion must not start from it.
        s.median = s.head;
        if (h.Insert(e)) return -1;
    }
    return 0;
}

}  // namespace OZOengine
