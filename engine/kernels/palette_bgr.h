#pragma once
// The mean colour of each class of pixels, the classes numbered in increasing class order.
#include <cstdint>
#include <map>

namespace OZOengine {

class OZO_PaletteBGR {
public:
    struct Entry {
        double first = 0;   // sum of the first channel; its mean after ComputeMeans
        double second = 0;
        double third = 0;
        uint32_t count = 0;  // pixels added; 1 after ComputeMeans
        int32_t index = 0;   // output number, 1 for the smallest class number; set by ComputeMeans
    };

    virtual ~OZO_PaletteBGR() = default;

    // Adds a pixel's three channel bytes (low 8 bits) to the class.
    void AddColour(int first, int second, int third, uint32_t classNumber) {
        Entry& e = entries[classNumber];
        e.first += double(first & 0xff);
        e.second += double(second & 0xff);
        e.third += double(third & 0xff);
        ++e.count;
    }

    // Numbers the classes 1, 2, ... in increasing class order and turns the sums into means.
    void ComputeMeans() {
        int32_t index = 0;
        for (auto& [number, e] : entries) {
            e.index = ++index;
            e.first /= e.count;
            e.second /= e.count;
            e.third /= e.count;
            e.count = 1;
        }
    }

    std::map<uint32_t, Entry> entries;
};

}  // namespace OZOengine
