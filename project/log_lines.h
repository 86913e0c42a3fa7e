#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "operands/project_text.h"

// The text lines of a log, read freely and written only through the named writes below; every write
// moves the version on, so that what is worked out from the lines can tell whether it still holds.
class OZO_LogLines {
public:
    OZO_LogLines() = default;
    explicit OZO_LogLines(TextLines text) : text_(std::move(text)) {}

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
        ++version_;
    }
    template <class It>
    void Append(It first, It last) {
        text_.insert(text_.end(), first, last);
        ++version_;
    }
    template <class It>
    void Insert(size_t at, It first, It last) {
        text_.insert(text_.begin() + std::ptrdiff_t(at), first, last);
        ++version_;
    }
    // Removes lines from..to, to excluded.
    void Erase(size_t from, size_t to) {
        text_.erase(text_.begin() + std::ptrdiff_t(from), text_.begin() + std::ptrdiff_t(to));
        ++version_;
    }
    void Set(size_t i, std::string line) {
        text_[i] = std::move(line);
        ++version_;
    }
    // Overwrites lines from `at` on by the range.
    template <class It>
    void Overwrite(size_t at, It first, It last) {
        std::copy(first, last, text_.begin() + std::ptrdiff_t(at));
        ++version_;
    }
    void Assign(TextLines text) {
        text_ = std::move(text);
        ++version_;
    }
    void Clear() { Assign({}); }
    TextLines Take() {
        ++version_;
        return std::exchange(text_, {});
    }
    // Keeps the first count lines.
    void Truncate(size_t count) {
        if (count < text_.size()) text_.resize(count);
        ++version_;
    }

private:
    TextLines text_;
    uint64_t version_ = 0;
};
