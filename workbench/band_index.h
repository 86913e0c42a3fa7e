#pragma once
#include <QRect>
#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

// Items (numbered by the caller) filed under the horizontal bands of the project plane their
// rectangles cross, so that a repaint of a project of thousands of operands looks at the few dozen
// near its area instead of all of them. An item taller than a few bands is kept aside and always
// given.
class OZO_BandIndex {
public:
    explicit OZO_BandIndex(int bandHeight = 256) : bandHeight_(std::max(1, bandHeight)) {}

    void Clear() {
        bands_.clear();
        tall_.clear();
    }

    void Add(size_t item, const QRect& bounds) {
        if (bounds.isEmpty()) return;
        const int first = Band(bounds.top()), last = Band(bounds.bottom());
        if (last - first >= kMaxBands) {
            tall_.push_back(item);
            return;
        }
        for (int band = first; band <= last; ++band) bands_[band].push_back(item);
    }

    // The items whose bands meet the area's, each once and in ascending order (the caller still
    // tests their rectangles); false when the area spans more bands than are filed, where walking
    // every item costs less.
    bool Query(const QRect& area, std::vector<size_t>& items) const {
        items.clear();
        if (area.isEmpty()) return true;
        const int first = Band(area.top()), last = Band(area.bottom());
        if (size_t(last - first) >= bands_.size()) return false;
        items = tall_;
        for (int band = first; band <= last; ++band) {
            const auto found = bands_.find(band);
            if (found != bands_.end()) items.insert(items.end(), found->second.begin(), found->second.end());
        }
        std::sort(items.begin(), items.end());
        items.erase(std::unique(items.begin(), items.end()), items.end());
        return true;
    }

private:
    static constexpr int kMaxBands = 16;
    // Rounds towards minus infinity, so that negative coordinates have bands of their own.
    int Band(int y) const { return y >= 0 ? y / bandHeight_ : -((-y - 1) / bandHeight_) - 1; }

    int bandHeight_;
    std::unordered_map<int, std::vector<size_t>> bands_;
    std::vector<size_t> tall_;
};
