#include "io/text_image_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

#include "engine/core/working_memory.h"
#include "engine/core/pixel_format.h"
#include "io/atomic_file.h"
#include "platform/numbers.h"

namespace OZOio {

using namespace OZOengine::status_codes;

namespace {

// Integer types take the value truncated toward zero; values no integer can hold give 0.
template <typename T>
T Convert(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (sizeof(T) < sizeof(double)) {
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return v > 0 ? INFINITY : -INFINITY;
        }
        return static_cast<T>(v);
    } else {
        if (!(v > -9.2e18 && v < 9.2e18)) return 0;
        return static_cast<T>(static_cast<int64_t>(v));
    }
}

// Each value is followed by one blank. to_chars formats as printf does in the C locale.
void AppendUnsigned(std::string& text, uint32_t v) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    text.append(buffer, end);
    text += ' ';
}

// The stream's default notation: six significant digits, as "%g".
void AppendFloat(std::string& text, float v) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v), std::chars_format::general, 6).ptr;
    text.append(buffer, end);
    text += ' ';
}

// Scientific notation with 15 digits after the point, as "%.15e".
void AppendDouble(std::string& text, double v) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 15).ptr;
    text.append(buffer, end);
    text += ' ';
}

void AppendValue(std::string& text, uint8_t v) { AppendUnsigned(text, v); }
void AppendValue(std::string& text, uint16_t v) { AppendUnsigned(text, v); }
void AppendValue(std::string& text, uint32_t v) { AppendUnsigned(text, v); }
void AppendValue(std::string& text, float v) { AppendFloat(text, v); }
void AppendValue(std::string& text, double v) { AppendDouble(text, v); }

template <typename T>
void AppendValues(std::string& text, const T* values, size_t n) {
    for (size_t i = 0; i < n; ++i) AppendValue(text, values[i]);
}

}  // namespace

namespace {

// The file is read this much at a time; a line's length is weighed against the memory every time it
// passes another kLineCheck bytes.
constexpr size_t kChunkBytes = size_t(1) << 20;
constexpr uint64_t kLineCheck = uint64_t(64) << 20;

bool IsInlineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsSeparator(char c) { return IsInlineBlank(c) || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// End of the decimal number at p ([sign] digits [. digits] [e [sign] digits]), or null when none
// starts there. Never reads at or past end.
const char* DecimalNumberEnd(const char* p, const char* end) {
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* digits = p;
    while (p < end && IsDigit(*p)) ++p;
    bool any = p != digits;
    if (p < end && *p == '.') {
        ++p;
        const char* fraction = p;
        while (p < end && IsDigit(*p)) ++p;
        any = any || p != fraction;
    }
    if (!any) return nullptr;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        const char* exponentDigits = q;
        while (q < end && IsDigit(*q)) ++q;
        if (q == exponentDigits) return nullptr;
        p = q;
    }
    return p;
}

// The value of a decimal number found by DecimalNumberEnd, as a C-locale stream reads it. Plain
// integers of up to 18 digits, most of what image files hold, are worked out directly.
double NumberValue(const char* p, const char* end, std::string& scratch) {
    const char* q = p;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    if (end - q <= 18) {
        uint64_t u = 0;
        const char* d = q;
        while (d < end && IsDigit(*d)) u = u * 10 + uint64_t(*d++ - '0');
        if (d == end) return negative ? -double(u) : double(u);
    }
    scratch.assign(p, end);
    return ozo::StrToD(scratch.c_str(), nullptr);
}

// What one line held: its numbers (up to the first text that is none), whether a minus sign or a
// point and whether an 'e' stands anywhere in it, and whether it is blank.
struct LineMarks {
    uint64_t numbers = 0;
    bool minusOrPoint = false;
    bool exponent = false;
    bool blank = true;
};

// Reads the text format's lines from the descriptor in pieces that end after a blank or a line end,
// so that no number is cut: number(v) for each number, line(marks) at each line's end (a last line
// without a newline included) answering 0 to go on or a status that ends the scan. 0 at the end of
// the file, ST_TEXT_CANNOT_OPEN when reading fails, ST_NO_MEMORY for a line longer than the memory
// the system can still give.
template <class OnNumber, class OnLine>
int ScanLines(int fd, OnNumber&& number, OnLine&& line) {
    std::string data;
    std::string scratch;
    size_t carry = 0;
    off_t at = 0;
    LineMarks marks;
    bool stopped = false;
    bool lineHasBytes = false;
    uint64_t lineBytes = 0;
    uint64_t nextCheck = kLineCheck;
    bool digitSeen = false;
    // One piece of a line, ending at a line end or after a blank.
    auto piece = [&](const char* p, const char* end) -> int {
        if (p == end) return 0;
        lineHasBytes = true;
        lineBytes += uint64_t(end - p);
        if (lineBytes >= nextCheck) {
            if (!OZOengine::WorkingMemoryAvailable(lineBytes)) return ST_NO_MEMORY;
            nextCheck = lineBytes + kLineCheck;
        }
        const size_t n = size_t(end - p);
        if (!marks.minusOrPoint && (std::memchr(p, '-', n) || std::memchr(p, '.', n))) marks.minusOrPoint = true;
        if (!marks.exponent && std::memchr(p, 'e', n)) marks.exponent = true;
        if (marks.blank)
            for (const char* c = p; c < end && marks.blank; ++c) marks.blank = std::isspace(static_cast<unsigned char>(*c)) != 0;
        while (!stopped) {
            while (p < end && IsInlineBlank(*p)) ++p;
            if (p == end) break;
            // No hex, inf, nan or dangling exponent, and a number beyond the double range stops the
            // line like any other text.
            const char* numberEnd = DecimalNumberEnd(p, end);
            const double v = numberEnd ? NumberValue(p, numberEnd, scratch) : 0.0;
            if (!numberEnd || !std::isfinite(v)) {
                stopped = true;
                break;
            }
            number(v);
            ++marks.numbers;
            p = numberEnd;
        }
        return 0;
    };
    auto endLine = [&]() -> int {
        const int status = line(marks);
        marks = LineMarks();
        stopped = false;
        lineHasBytes = false;
        lineBytes = 0;
        nextCheck = kLineCheck;
        return status;
    };
    for (;;) {
        if (data.size() < carry + kChunkBytes) {
            // A number longer than the pieces read so far is held whole: weighed like a line.
            if (carry > 0 && !OZOengine::WorkingMemoryAvailable(uint64_t(carry) + kChunkBytes)) return ST_NO_MEMORY;
            data.resize(carry + kChunkBytes);
        }
        ssize_t got = 0;
        do {
            got = ::pread(fd, data.data() + carry, kChunkBytes, at);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return ST_TEXT_CANNOT_OPEN;
        // A file with no digit in its first piece is no text image: a huge one is not read through.
        if (!digitSeen) {
            digitSeen = std::any_of(data.data() + carry, data.data() + carry + got, IsDigit);
            if (!digitSeen && at + got >= off_t(kChunkBytes)) return ST_TEXT_UNREADABLE;
        }
        at += got;
        const bool atEnd = got == 0;
        const size_t have = carry + size_t(got);
        size_t until = have;
        if (!atEnd) {
            until = 0;
            // The carried bytes hold no separator: only the new ones are searched.
            for (size_t i = have; i > carry; --i)
                if (IsSeparator(data[i - 1])) {
                    until = i;
                    break;
                }
        }
        const char* p = data.data();
        const char* end = data.data() + until;
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* pieceEnd = newline ? newline : end;
            if (const int status = piece(p, pieceEnd)) return status;
            if (!newline) break;
            if (const int status = endLine()) return status;
            p = newline + 1;
        }
        if (atEnd) break;
        carry = have - until;
        if (carry > 0) std::memmove(data.data(), data.data() + until, carry);
        // A run with no separator is held only while it may still be a number. Once it is longer
        // than a piece, no number ends in it (a longer one is taken for text, as one beyond the double
        // range is): it goes through now and ends the line's numbers, so no run is ever held whole.
        if (carry >= kChunkBytes) {
            const char* run = data.data();
            if (DecimalNumberEnd(run, run + carry) == run + carry) stopped = true;
            if (const int status = piece(run, run + carry)) return status;
            carry = 0;
        }
        // A line of one number longer than the memory allows is refused like any other long line.
        if (uint64_t(carry) + lineBytes >= nextCheck) {
            if (!OZOengine::WorkingMemoryAvailable(uint64_t(carry) + lineBytes)) return ST_NO_MEMORY;
            nextCheck = uint64_t(carry) + lineBytes + kLineCheck;
        }
    }
    return lineHasBytes ? endLine() : 0;
}

}  // namespace

int OZO_TXTImF::ReadHeader(const std::string& name, int page) {
    headerRead_ = false;
    if (page != 0) return ST_TEXT_MULTIPAGE;
    int status = 0;
    try {
        status = ReadValues(name);
    } catch (const std::bad_alloc&) {
        status = ST_NO_MEMORY;
    }
    headerRead_ = status == 0;
    return status;
}

int OZO_TXTImF::ReadValues(const std::string& name) {
    const int fd = InputFor(name);
    if (fd < 0) return ST_TEXT_CANNOT_OPEN;
    minimum = kMinimumStart;
    maximum = kMaximumStart;
    bool nonInteger = false;
    bool exponent = false;
    uint64_t rowLength = 0;
    uint64_t rows = 0;
    bool blankSeen = false;
    const int status = ScanLines(
        fd,
        [&](double v) {
            if (v < minimum) minimum = v;
            if (v > maximum) maximum = v;
        },
        [&](const LineMarks& line) -> int {
            nonInteger = nonInteger || line.minusOrPoint;
            exponent = exponent || line.exponent;
            if (rows == 0) {
                if (line.numbers < 2) return ST_TEXT_FIRST_ROW_TOO_SHORT;
                if (line.numbers > uint64_t(INT_MAX)) return ST_NO_MEMORY;
                rowLength = line.numbers;
                rows = 1;
                return 0;
            }
            // Blank lines may only end the file: inside the image they would leave a row unset.
            if (line.blank) {
                blankSeen = true;
                return 0;
            }
            if (blankSeen || line.numbers != rowLength) return ST_TEXT_ROW_LENGTH_DIFFERS;
            if (rows == uint64_t(INT_MAX)) return ST_NO_MEMORY;
            ++rows;
            return 0;
        });
    if (status != 0) return status;
    if (rows == 0) return ST_TEXT_FIRST_ROW_TOO_SHORT;
    width = originalWidth = static_cast<int>(rowLength);
    height = originalHeight = static_cast<int>(rows);
    ChooseType(nonInteger, exponent);
    // The image is weighed before anyone makes it.
    const uint64_t bytes = rowLength * rows * uint64_t(OZOengine::BytesPerPixelOf(format.bpp));
    if (!OZOengine::WorkingMemoryAvailable(bytes)) return ST_NO_MEMORY;
    return 0;
}

void OZO_TXTImF::ChooseType(bool nonInteger, bool exponent) {
    const double floatMax = 3.4028234663852886e38;
    int type = OZOengine::IMG_DOUBLE;
    if (!nonInteger) {
        if (minimum >= 0 && maximum <= 255) type = OZOengine::IMG_GREY8;
        else if (maximum <= 65535) type = OZOengine::IMG_GREY16;
        else if (maximum <= 4294967295.0) type = OZOengine::IMG_UINT32;
        // Integers past the float range would turn into infinity.
        else if (maximum < floatMax) type = OZOengine::IMG_FLOAT;
    } else if (!exponent && minimum > -floatMax && maximum < floatMax) {
        type = OZOengine::IMG_FLOAT;
    }
    format = OZOengine::PixelFormat::OfType(type);
}

template <typename T>
int OZO_TXTImF::StoreValues(T* out) {
    // Values read into no buffer are no pixels read.
    if (!out) return ST_TEXT_UNREADABLE;
    const int fd = inputFd;
    if (fd < 0) return ST_TEXT_UNREADABLE;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    uint64_t stored = 0;
    uint64_t rows = 0;
    bool changed = false;
    const int status = ScanLines(
        fd,
        [&](double v) {
            if (stored < count) out[stored] = Convert<T>(v);
            ++stored;
        },
        [&](const LineMarks& line) -> int {
            if (line.blank && rows > 0) return 0;
            // The file changed since its header was read: its rows are no longer the image's.
            if (line.numbers != uint64_t(width) || ++rows > uint64_t(height)) changed = true;
            return changed ? ST_TEXT_UNREADABLE : 0;
        });
    if (status != 0) return status;
    return stored == count ? 0 : ST_TEXT_UNREADABLE;
}

int OZO_TXTImF::ReadPixels(const std::string& name, int page) {
    if (page != 0) return ST_TEXT_MULTIPAGE;
    if (!headerRead_) return ST_TEXT_UNREADABLE;
    headerRead_ = false;
    if (width <= 0 || height <= 0 || InputFor(name) < 0) return ST_TEXT_UNREADABLE;
    try {
        switch (format.typeCode) {
        case OZOengine::IMG_GREY8: return StoreValues(byteBuffer);
        case OZOengine::IMG_GREY16: return StoreValues(wordBuffer);
        case OZOengine::IMG_UINT32: return StoreValues(intBuffer);
        case OZOengine::IMG_FLOAT: return StoreValues(floatBuffer);
        case OZOengine::IMG_DOUBLE: return StoreValues(doubleBuffer);
        default: return ST_FILE_FORMAT_NOT_SUPPORTED;
        }
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

int OZO_TXTImF::Write(const std::string& name) {
    const int type = format.typeCode;
    // Refused before the file is opened, so that an existing file of the name stays as it was.
    if (type < OZOengine::IMG_GREY8 || type > OZOengine::IMG_DOUBLE) return ST_FILE_FORMAT_NOT_SUPPORTED;
    const bool present = type == OZOengine::IMG_GREY8    ? byteBuffer != nullptr
                         : type == OZOengine::IMG_GREY16 ? wordBuffer != nullptr
                         : type == OZOengine::IMG_RGB24  ? redPlane && greenPlane && bluePlane
                         : type == OZOengine::IMG_UINT32 ? intBuffer != nullptr
                         : type == OZOengine::IMG_FLOAT  ? floatBuffer != nullptr
                                                         : doubleBuffer != nullptr;
    if (!present || width < 0 || height < 0) return ST_TEXT_WRITE_FAILED;
    // The rows go to a new file that replaces the old one only once complete.
    AtomicFile file(name, ImageSaveSync());
    if (!file.Open()) return OpenFailed(file, ST_TEXT_WRITE_FAILED, ST_TEXT_WRITE_FAILED);
    const size_t w = static_cast<size_t>(width);
    bool ok = true;
    std::string row;
    for (size_t y = 0; y < static_cast<size_t>(height) && ok; ++y) {
        row.clear();
        const size_t at = y * w;
        switch (type) {
        case OZOengine::IMG_GREY8: AppendValues(row, byteBuffer + at, w); break;
        case OZOengine::IMG_GREY16: AppendValues(row, wordBuffer + at, w); break;
        case OZOengine::IMG_RGB24:
            for (size_t i = at; i < at + w; ++i) {
                AppendUnsigned(row, redPlane[i]);
                AppendUnsigned(row, greenPlane[i]);
                AppendUnsigned(row, bluePlane[i]);
            }
            break;
        case OZOengine::IMG_UINT32: AppendValues(row, intBuffer + at, w); break;
        case OZOengine::IMG_FLOAT: AppendValues(row, floatBuffer + at, w); break;
        default: AppendValues(row, doubleBuffer + at, w); break;
        }
        row += '\n';
        ok = file.Write(row);
    }
    return Committed(file, ok, ST_TEXT_WRITE_FAILED);
}

}  // namespace OZOio
