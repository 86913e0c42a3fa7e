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

    // Reads every value of the file and decides the pixel type; the values wait for ReadPixels.
    int ReadHeader(const std::string& name, int page) override;
    // Converts the values that ReadHeader kept into the buffer given by SetPixelBuffer.
    int ReadPixels(const std::string& name, int page) override;
    int Write(const std::string& name) override;

    std::vector<double> values;
    double minimum = kMinimumStart;
    double maximum = kMaximumStart;

private:
    int ReadValues(const std::string& name);
    void ChooseType(bool nonInteger, bool exponent);
};

}  // namespace OZOio
