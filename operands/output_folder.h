#pragma once
// Where saves write: beside their input, or into one folder a run chose.
#include <string>

namespace OZOoperands {

// The folder every save writes into, under the name it would have beside its input; empty: beside
// the input. Set by a run before its first pass, never while steps run.
void SetOutputFolder(const std::string& folder);

// The path's last component in folder; the path itself when folder is empty.
std::string InFolder(const std::string& path, const std::string& folder);

// The base name of the files saved for an operand called `name` whose source name is `sourceName`
// (the source name, "_" and the tail of the name from its last non-digit), in `folder` when one is
// given. Every save, and every plan of a run's files, names its file by this.
std::string OutputBaseNameOf(const std::string& sourceName, const std::string& name, const std::string& folder);

}  // namespace OZOoperands
