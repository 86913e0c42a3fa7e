#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/work_counters.h"
#include "project/command/headless_run.h"

namespace {

// The window program lives in a module beside this program: a run without a window then starts
// without loading, relocating and initialising the window system's libraries, most of its start-up.
int RunWindowModule(int argc, char** argv) {
    std::string folder(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", folder.data(), folder.size());
    folder.resize(length > 0 ? static_cast<size_t>(length) : 0);
    folder.erase(folder.find_last_of('/') + 1);
    const std::string path = folder + "ozo_window.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = module ? reinterpret_cast<int (*)(int, char**)>(dlsym(module, "OzoWindowMain")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "OZO: the window program cannot be loaded: %s\n", dlerror());
        return 1;
    }
    // Never unloaded: the module's static objects outlive the call.
    return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (IsRunCommand(argc, argv)) {
        const int status = RunWithoutWindow(argc, argv, OZO_VERSION);
        ozo::ReportWork();
        return status;
    }
    return RunWindowModule(argc, argv);
}
