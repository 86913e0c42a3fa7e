#pragma once
#include <string>

namespace OZOio {

// Eight hex digits naming this host's boot and pid namespace: a pid beside this tag in a file's name
// is a process of this machine and container.
std::string HostTag();

}  // namespace OZOio
