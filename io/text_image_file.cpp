#include "io/text_image_file.h"

#include <cctype>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <type_traits>

#include "io/atomic_file.h"
#include "platform/numbers.h"

namespace OZOio {

using namespace OZOengine::status_codes;

namespace {

bool IsBlank(const std::string& line) {
    for (const char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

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

// False, storing nothing, when the caller gave no buffer to read into.
template <typename T>
bool StoreValues(const std::vector<double>& values, T* out) {
    if (!out) return false;
    for (size_t i = 0; i < values.size(); ++i) out[i] = Convert<T>(values[i]);
    return true;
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

int OZO_TXTImF::ReadHeader(const std::string& name, int page) {
    if (page != 0) return ST_TEXT_MULTIPAGE;
    int status = 0;
    try {
        status = ReadValues(name);
    } catch (const std::bad_alloc&) {
        status = ST_NO_MEMORY;
    }
    if (status != 0) {
        values.clear();
        values.shrink_to_fit();
    }
    return status;
}

namespace {

// End of the decimal number that starts at text after blanks ([sign] digits [. digits] [e [sign] digits]),
// or null when none starts there.
const char* DecimalNumberEnd(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    bool any = p != digits;
    if (*p == '.') {
        ++p;
        const char* fraction = p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        any = any || p != fraction;
    }
    if (!any) return nullptr;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        const char* exponentDigits = q;
        while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        if (q == exponentDigits) return nullptr;
        p = q;
    }
    return p;
}

}  // namespace

int OZO_TXTImF::ReadValues(const std::string& name) {
    std::ifstream in(name);
    if (!in) return ST_TEXT_CANNOT_OPEN;
    values.clear();
    minimum = kMinimumStart;
    maximum = kMaximumStart;
    bool nonInteger = false;
    bool exponent = false;
    // The marks look at the whole line; the numbers are read up to the first text that is none.
    auto scan = [&](const std::string& line) {
        if (line.find_first_of("-.") != std::string::npos) nonInteger = true;
        if (line.find('e') != std::string::npos) exponent = true;
        size_t count = 0;
        const char* at = line.c_str();
        for (;;) {
            // Decimal numbers only, as a C-locale stream reads them: no hex, inf, nan or dangling
            // exponent, and a number beyond the double range stops the line like any other text.
            const char* end = DecimalNumberEnd(at);
            if (end == nullptr) break;
            const double v = ozo::StrToD(at, nullptr);
            if (!std::isfinite(v)) break;
            at = end;
            if (v < minimum) minimum = v;
            if (v > maximum) maximum = v;
            values.push_back(v);
            ++count;
        }
        return count;
    };

    std::string line;
    if (std::getline(in, line)) scan(line);
    if (values.size() < 2) return ST_TEXT_FIRST_ROW_TOO_SHORT;
    if (values.size() > static_cast<size_t>(INT_MAX)) return ST_NO_MEMORY;
    const size_t rowLength = values.size();
    int rows = 1;
    bool blankSeen = false;
    while (std::getline(in, line)) {
        // Blank lines may only end the file: inside the image they would leave a row unset.
        if (IsBlank(line)) {
            blankSeen = true;
            continue;
        }
        if (blankSeen || scan(line) != rowLength) return ST_TEXT_ROW_LENGTH_DIFFERS;
        if (rows == INT_MAX) return ST_NO_MEMORY;
        ++rows;
    }
    if (in.bad()) return ST_TEXT_CANNOT_OPEN;
    if (values.size() != rowLength * static_cast<size_t>(rows)) return ST_TEXT_ROW_LENGTH_DIFFERS;
    width = originalWidth = static_cast<int>(rowLength);
    height = originalHeight = rows;
    ChooseType(nonInteger, exponent);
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

int OZO_TXTImF::ReadPixels(const std::string&, int page) {
    if (page != 0) return ST_TEXT_MULTIPAGE;
    if (values.empty()) return ST_TEXT_UNREADABLE;
    int status = 0;
    if (width <= 0 || height <= 0 ||
        values.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        status = ST_TEXT_UNREADABLE;
    } else {
        bool stored = true;
        switch (format.typeCode) {
        case OZOengine::IMG_GREY8: stored = StoreValues(values, byteBuffer); break;
        case OZOengine::IMG_GREY16: stored = StoreValues(values, wordBuffer); break;
        case OZOengine::IMG_UINT32: stored = StoreValues(values, intBuffer); break;
        case OZOengine::IMG_FLOAT: stored = StoreValues(values, floatBuffer); break;
        case OZOengine::IMG_DOUBLE: stored = StoreValues(values, doubleBuffer); break;
        default: status = ST_FILE_FORMAT_NOT_SUPPORTED; break;
        }
        // Values read into no buffer are no pixels read.
        if (!stored) status = ST_TEXT_UNREADABLE;
    }
    values.clear();
    values.shrink_to_fit();
    return status;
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
