#pragma once

// Qt-free on purpose, like the other Win32 layers, so the Windows side stays plain.
#include <cstdint>
#include <optional>

namespace vantrel::platform {

// Whether the far end of a loopback TCP connection that this process opened, from clientPort to
// 127.0.0.1:serverPort, belongs to the process `pid`. False whenever the system cannot tell: a process
// of another user is not visible to us, and an end we cannot name is not one we trust. None while the
// system does not name that end's owner yet, which Windows always does but Wine only once the owner
// has used its socket (the watchdog touches its listener for that reason): the caller may ask again a
// little later, and trusts nobody meanwhile.
//
// Linux: every socket listening on serverPort that could take a connection to 127.0.0.1 (from
// /proc/net/tcp and tcp6) must be one of the descriptors of `pid` (/proc/<pid>/fd); a connection not yet
// accepted has no descriptor of its own, so its listener is what names the peer.
// Windows: the owner of the server end of this very connection in the TCP table; when the table does
// not name it (Wine gives 0 for every accepted connection), every listener on serverPort that could
// take a connection to 127.0.0.1 must be `pid`'s, as on Linux, and a listener not named yet gives none.
std::optional<bool> loopbackPeerIsProcess(std::uint16_t serverPort, std::uint16_t clientPort,
                                          std::int64_t pid);

}  // namespace vantrel::platform
