// The operating-system side of the socket worker: the address-family probe,
// name resolution and blocking connects over POSIX sockets.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <memory>
#include <string>

namespace gh::socket_net {

// Resolves `probeHost` to choose the family of the next socket and writes the
// matching info line to the engine log. Returns AF_INET6 when the first
// address is IPv6, AF_INET otherwise (also when the name cannot be resolved),
// and AF_UNSPEC when it resolves to no address at all (no socket then).
int probeAddressFamily(const char* probeHost);

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// The stream addresses of `host` (numeric or a name) usable by a socket of
// `family`; IPv4 hosts map into IPv6 for an IPv6 socket. An empty list when
// the host cannot be resolved or the port is outside 0..65535.
AddrInfoList resolve(const std::string& host, int32_t port, int family);

// A new blocking TCP socket of `family` (close-on-exec), or -1.
int openStreamSocket(int family);

// Blocks until `fd` is connected to `address` or the connect failed.
bool connectTo(int fd, const addrinfo& address);

bool setNonBlocking(int fd);

// Shuts a socket down in both directions (a no-op on one that is not
// connected) and closes it.
void shutdownAndClose(int fd);

// The text of an errno value.
std::string errorText(int error);

}  // namespace gh::socket_net
