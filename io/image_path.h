#pragma once
#include <string>

namespace OZOio {

// Where the last component of a path begins.
size_t LastSeparator(const std::string& path);

// The path up to the last "." of its last component; the whole path when that has none.
std::string WithoutExtension(const std::string& path);

// The page a path names: a file name whose stem ends in "_$" and digits, after its first character,
// names that page of the file without the suffix ("/d/stack_$3.tif" is page 3 of "/d/stack.tif").
// Anything else is a plain file, page 0. Only the last component of the path is looked at.
int SplitPageSuffix(const std::string& path, std::string& file);

// 0 when an image reader may be given the path; ST_PATH_NOT_FOUND, the status of a path no reader
// can open, when the path is longer than the system allows, holds a NUL or cannot be looked up; the
// status of what it is (a folder, a device, a pipe: NotRegularFileStatus) when it names something
// other than a regular file, itself or through the file its page suffix names. A missing file is 0: the loader asks for another. A plain scan of the
// text, whatever its length.
int CheckImagePath(const std::string& path);

}  // namespace OZOio
