// SPDX-License-Identifier: MIT
#include "fuzz/MemoryFile.h"

#include "fuzz/Fault.h"

#include <map>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

std::string MemoryFile::write(const char* name, const uint8_t* data, size_t size)
{
    // Made once per name and kept open for the process's life.
    static std::map<std::string, int>* files = new std::map<std::string, int>;
    int& fd = (*files)[name];
    // A new map entry holds 0, so the memfd is created only on a name's first use and reused
    // afterwards.
    if (fd <= 0) {
        fd = ::memfd_create(name, MFD_CLOEXEC);
        if (fd < 0)
            fault("no in-memory file");
    }
    // Truncating first drops the tail of a longer earlier input, which pwrite alone would leave
    // behind.
    if (::ftruncate(fd, 0) != 0)
        fault("cannot empty the in-memory file");
    size_t done = 0;
    while (done < size) {
        // pwrite may write fewer bytes than asked, so the loop resumes at the offset already
        // written.
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            fault("cannot write the in-memory file");
        done += size_t(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace fuzz
