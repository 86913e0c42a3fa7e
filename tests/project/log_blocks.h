#pragma once
// Operation-log lines read back block by block, for comparing logs in tests.
#include <string>
#include <vector>

#include "operands/project_text.h"

namespace ozotest {

// The content lines of every "<Op>" ... "</Op>" block, in order.
inline std::vector<TextLines> BlockContents(const TextLines& lines) {
    std::vector<TextLines> out;
    bool inBlock = false;
    for (const std::string& line : lines) {
        if (line == "<Op>") {
            out.emplace_back();
            inBlock = true;
        } else if (line == "</Op>") {
            inBlock = false;
        } else if (inBlock) {
            out.back().push_back(line);
        }
    }
    return out;
}

// Every block as "code:sources>destination", e.g. "5:1>2", "11:2,3>4", "2:3>" for a save.
inline std::vector<std::string> Blocks(const TextLines& lines) {
    std::vector<std::string> out;
    for (const TextLines& content : BlockContents(lines)) {
        std::string text = GetElementText(content, "OpCode") + ":";
        for (int k = 1; k <= 4; ++k) {
            const std::string s = GetElementText(content, "OpdIdSrc" + std::to_string(k));
            if (s.empty()) break;
            text += (k > 1 ? "," : "") + s;
        }
        text += ">" + GetElementText(content, "OpdIdDest1");
        out.push_back(text);
    }
    return out;
}

}  // namespace ozotest
