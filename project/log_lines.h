#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "operands/project_text.h"

// The text lines of a log, read freely and written only through the named writes below; every write
// moves the version on, so that what is worked out from the lines can tell whether it still holds.
// Versions are never given twice, in any log: lines of one version are the same lines, copies included.
class OZO_LogLines {
public:
    OZO_LogLines() = default;
    explicit OZO_LogLines(TextLines text) : text_(std::move(text)), version_(NextVersion()) {}
    OZO_LogLines(const OZO_LogLines&) = default;
    OZO_LogLines& operator=(const OZO_LogLines&) = default;
    // Lines moved out leave none, of the version of no lines.
    OZO_LogLines(OZO_LogLines&& other) noexcept
        : text_(std::exchange(other.text_, {})), version_(std::exchange(other.version_, 0)) {}
    OZO_LogLines& operator=(OZO_LogLines&& other) noexcept {
        if (this != &other) {
            text_ = std::exchange(other.text_, {});
            version_ = std::exchange(other.version_, 0);
        }
        return *this;
    }

    const TextLines& Text() const { return text_; }
    operator const TextLines&() const { return text_; }  // NOLINT: read as the text it is
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    const std::string& operator[](size_t i) const { return text_[i]; }
    TextLines::const_iterator begin() const { return text_.begin(); }
    TextLines::const_iterator end() const { return text_.end(); }
    bool operator==(const TextLines& other) const { return text_ == other; }
    uint64_t Version() const { return version_; }

    void Append(std::string line) {
        text_.push_back(std::move(line));
        version_ = NextVersion();
    }
    template <class It>
    void Append(It first, It last) {
        text_.insert(text_.end(), first, last);
        version_ = NextVersion();
    }
    template <class It>
    void Insert(size_t at, It first, It last) {
        text_.insert(text_.begin() + std::ptrdiff_t(at), first, last);
        version_ = NextVersion();
    }
    // Removes lines from..to, to excluded.
    void Erase(size_t from, size_t to) {
        text_.erase(text_.begin() + std::ptrdiff_t(from), text_.begin() + std::ptrdiff_t(to));
        version_ = NextVersion();
    }
    void Set(size_t i, std::string line) {
        text_[i] = std::move(line);
        version_ = NextVersion();
    }
    // Overwrites lines from `at` on by the range.
    template <class It>
    void Overwrite(size_t at, It first, It last) {
        std::copy(first, last, text_.begin() + std::ptrdiff_t(at));
        version_ = NextVersion();
    }
    void Assign(TextLines text) {
        text_ = std::move(text);
        version_ = NextVersion();
    }
    void Clear() { Assign({}); }
    TextLines Take() {
        version_ = NextVersion();
        return std::exchange(text_, {});
    }
    // Keeps the first count lines.
    void Truncate(size_t count) {
        if (count < text_.size()) text_.resize(count);
        version_ = NextVersion();
    }

private:
    static uint64_t NextVersion() {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    TextLines text_;
    uint64_t version_ = 0;
};
