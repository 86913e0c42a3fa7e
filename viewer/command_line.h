#pragma once
#include <cstdint>
#include <string>

#include "operands/palettizer.h"

// The viewer's command line: "<transfer file> -w <window> -o <id> -p <palette> -l <look-up>
// -g <gamma> -m <metres per pixel> -t <title with '*' for blanks>". A flag arms its letter (only its
// first character counts, case-sensitively) and the next parameter, whatever it is, becomes the
// value; parameters that come while no letter is armed are ignored.
class ozoImageCmdLnInfo {
public:
    // Parses argv[1..argc-1]; a leading '-' makes a parameter a flag and is dropped (paths begin
    // with '/', so a slash marks no flag).
    void Parse(int argc, const char* const* argv);
    // One parameter, without its leading dash when it is a flag.
    void ParseParam(const char* param, bool isFlag, bool isLast);

    // Past the last palette code: the image keeps the palette its palettizer chose.
    static constexpr int32_t kNoPaletteGiven = PALETTE_CIRCULAR + 1;

    int64_t notificationWindow = 0;
    int32_t operandId = 0;
    int32_t paletteCode = kNoPaletteGiven;
    int32_t lookUpMethod = LOOKUP_LINEAR;
    double gamma = 1.0;
    double metresPerPixel = 0.0;
    std::string title;
    std::string fileName;  // the first parameter, whatever it is

private:
    static constexpr const char kLetters[] = "wopl" "gmt";
    bool armed_[7] = {};
};
