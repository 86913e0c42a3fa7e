#pragma once
#include <string>

// The file a replayed save writes: the source's output base name with the extension of the save
// (code 2: by file type, 43: ".txt", 188: ".histo.csv"); empty for other codes or file types.
std::string SaveTargetPath(int opCode, int fileType, const std::string& outputBaseName);
