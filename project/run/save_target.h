#pragma once
#include <string>

class OZO_Operand;

// The file a save writes: the source's output base name with the extension of the save (code 2:
// by file type, 43: ".txt", 188: ".histo.csv"); empty for other codes or file types.
std::string SaveTargetPath(int opCode, int fileType, const std::string& outputBaseName);

// The file a save of a source called `name`, whose source name is `sourceName`, writes, in `folder`
// when one is given. The pass that writes the file and the run's plan both name it by this.
std::string SaveTargetOf(int opCode, int fileType, const std::string& sourceName, const std::string& name,
                         const std::string& folder);

// The file a save of this source writes now, in the folder the run told the operands.
std::string SaveTargetOf(int opCode, int fileType, const OZO_Operand& source);

// The path as QFileInfo's absoluteFilePath gives it, in UTF-8. A path it would give back unchanged (an
// absolute ASCII path with no empty, "." or ".." part and no trailing "/") is not asked of it: a run's
// saves name their files so.
std::string AbsoluteFilePath(const std::string& path);
