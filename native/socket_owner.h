#pragma once

// Who holds a socket, from the kernel's process table (/proc): the check that a peer on the loopback
// interface is the process it claims to be, shared by the watchdog and the application.

#ifndef _WIN32

#include <cstdint>

namespace vantrel::native {

// True when process `pid` has a descriptor open on the socket with this inode (as /proc/net/tcp
// prints it). False when it has none, or when its descriptors cannot be read (another user's process).
bool processHoldsSocket(std::int64_t pid, unsigned long inode);

}  // namespace vantrel::native

#endif
