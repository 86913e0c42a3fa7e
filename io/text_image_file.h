#pragma once
#include <string>
#include <vector>

#include "io/image_file.h"

namespace OZOio {

// Status codes of the text images.
namespace TextStatus {
constexpr int NotRepresentable = 100;  // image types without a text form
constexpr int CannotOpen = 400;
constexpr int FirstRowTooShort = 402;
constexpr int MultiPage = 403;
constexpr int RowLength = 404;         // a row with another count of values than the first
constexpr int NoValues = 406;
constexpr int CannotWrite = 407;
constexpr int OutOfMemory = 408;
}  // namespace TextStatus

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
