#pragma once

#include <sys/types.h>

namespace melvaro::metafile {

// Locks the process down before it touches untrusted data: no new
// privileges, an address space of at most `addressSpaceBytes` more than it
// uses now, `cpuSeconds` of processor time, no new files, and a system call
// filter that admits only memory, time, threads and reading and writing the
// descriptors already open. Any other call kills the process. False when a
// step could not be taken (the caller must then stop).
bool LockDown(off_t addressSpaceBytes, int cpuSeconds);

} // namespace melvaro::metafile
