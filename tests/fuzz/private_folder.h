#pragma once
// The writers put a temporary file beside their target and rename it over, so a fuzz target's
// outputs need a real folder: a private one that goes at exit.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

struct PrivateFolder {
    explicit PrivateFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    std::string root;
};
