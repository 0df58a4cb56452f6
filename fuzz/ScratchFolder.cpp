// SPDX-License-Identifier: MIT
#include "fuzz/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Registered with atexit by path(), so it runs only on normal exit; the error_code form reports a
// failed removal in ec instead of throwing from the exit handler.
void removeFolder()
{
    std::error_code ec;
    fs::remove_all(ScratchFolder::path(), ec);
}

} // namespace

const std::string& ScratchFolder::path()
{
    // Never destroyed: the exit handler that removes the folder runs after static destructors would.
    static const std::string* folder = new std::string([] {
        std::error_code ec;
        // Uses /dev/shm when it is a writable folder, otherwise the system temporary folder; ec
        // keeps a missing /dev/shm from throwing.
        const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
            ? fs::path("/dev/shm")
            : fs::temp_directory_path();
        std::string tmpl = (base / "noisebed-fuzz-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder, so tmpl becomes its path.
        if (!::mkdtemp(tmpl.data())) {
            std::perror("noisebed fuzz: no scratch folder");
            std::abort();
        }
        std::atexit(removeFolder);
        return tmpl;
    }());
    return *folder;
}

std::string ScratchFolder::write(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string file = path() + "/" + name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    // For size 0 the write is skipped and an empty file remains.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror("noisebed fuzz: cannot write the input");
        std::abort();
    }
    return file;
}

std::string ScratchFolder::read(const std::string& filePath)
{
    std::ifstream in(filePath, std::ios::binary);
    std::ostringstream content;
    // An unopened file yields no characters, so str() returns "".
    content << in.rdbuf();
    return content.str();
}

} // namespace fuzz
