#pragma once
#include <string>
#include <vector>

#include "io/image_file.h"

namespace OZOio {

// Statuses of the text images: ST_TEXT_*, ST_NO_MEMORY and ST_FILE_FORMAT_NOT_SUPPORTED (image types
// without a text form). ST_TEXT_ROW_LENGTH_DIFFERS: a row with another count of values than the first.

// Images as lines of numbers, one line a row, values separated by blanks. Reading chooses the
// pixel type from the numbers; numbers are read and written in the C locale.
class OZO_TXTImF : public OZO_ImgFile {
public:
    static constexpr double kMinimumStart = 1.7976931348623157e308;
    static constexpr double kMaximumStart = -1.7976931348623158e307;

    OZO_TXTImF() = default;
    OZO_TXTImF(int width, int height, int typeCode) : OZO_ImgFile(width, height, typeCode) {}

    // Reads every value of the file to find the size and the pixel type, keeping none of them: the
    // file is read in pieces of a fixed size, so that what the reader holds does not grow with the
    // file. Refused with ST_NO_MEMORY when a line is longer, or the image larger, than the memory
    // the system can still give.
    int ReadHeader(const std::string& name, int page) override;
    // Reads the values again, through the same open file, straight into the buffer given by
    // SetPixelBuffer; once per ReadHeader.
    int ReadPixels(const std::string& name, int page) override;
    int Write(const std::string& name) override;

    double minimum = kMinimumStart;
    double maximum = kMaximumStart;

private:
    int ReadValues(const std::string& name);
    void ChooseType(bool nonInteger, bool exponent);
    template <typename T>
    int StoreValues(T* out);

    bool headerRead_ = false;
};

}  // namespace OZOio
