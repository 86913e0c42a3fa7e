#include "viewer/command_line.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/numbers.h"

namespace {

// As the C library converts text to a 32-bit long: saturates at the ends of the range.
int32_t ToInt32(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void ozoImageCmdLnInfo::Parse(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* param = argv[i];
        if (i == 1) {
            fileName = param;
        }
        // Only a dash: paths begin with a slash.
        const bool isFlag = param[0] == '-';
        ParseParam(isFlag ? param + 1 : param, isFlag, i == argc - 1);
    }
}

void ozoImageCmdLnInfo::ParseParam(const char* param, bool isFlag, bool /*isLast*/) {
    for (int k = 0; k < 7; ++k) {
        const char letter = kLetters[k];
        if (armed_[k]) {
            armed_[k] = false;
            switch (letter) {
                case 'w': notificationWindow = std::strtoll(param, nullptr, 10); break;
                case 'o': operandId = ToInt32(param); break;
                case 'p': paletteCode = ToInt32(param); break;
                case 'l': lookUpMethod = ToInt32(param); break;
                case 'g':
                    gamma = ozo::StrToD(param);
                    if (gamma != 1.0) {
                        lookUpMethod = LOOKUP_GAMMA;
                    }
                    break;
                case 'm':
                    // A calibration must be a number: "inf" or "nan" count as none.
                    metresPerPixel = ozo::StrToD(param);
                    if (!std::isfinite(metresPerPixel)) metresPerPixel = 0.0;
                    break;
                case 't':
                    title = param;
                    std::replace(title.begin(), title.end(), '*', ' ');
                    break;
            }
        }
        if (isFlag && param[0] == letter) {
            armed_[k] = true;
        }
    }
}
