/*
 * Provides the steps from a host name to a connected TCP descriptor: the probe picks a family,
 * resolve lists matching addresses, openStreamSocket creates the descriptor and connectTo tries
 * one address. Failed system calls are reported through return values. Descriptors are plain ints,
 * so the caller owns each one until it is closed.
 */
#include "net/SocketConnector.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "net/SocketMessages.h"
#include "platform/Log.h"

namespace gh::socket_net {

int probeAddressFamily(const char* probeHost) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(probeHost, nullptr, &hints, &found);
  if (rc != 0) {
    // Two lines: the family that is used, then why the probe failed.
    Log::log(socket_msg::FAMILY_V4);
    Log::log(gai_strerror(rc));
    return AF_INET;
  }
  const AddrInfoList list(found);
  if (list == nullptr) {
    Log::log(socket_msg::addressCount(0));
    return AF_UNSPEC;
  }
  if (list->ai_family == AF_INET6) {
    Log::log(socket_msg::FAMILY_V6);
    return AF_INET6;
  }
  Log::log(socket_msg::FAMILY_V4);
  return AF_INET;
}

AddrInfoList resolve(const std::string& host, int32_t port, int family) {
  // An embedded NUL would cut the name short at c_str(), so "a\0b" would look up "a".
  if (port < 0 || port > 65535 || host.empty() || host.find('\0') != std::string::npos) return nullptr;
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  // With AI_V4MAPPED, IPv4 addresses come back in mapped form only when the host has no IPv6
  // address.
  hints.ai_flags = AI_NUMERICSERV | (family == AF_INET6 ? AI_V4MAPPED : 0);
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return nullptr;
  return AddrInfoList(found);
}

int openStreamSocket(int family) { return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

bool connectTo(int fd, const addrinfo& address) { return ::connect(fd, address.ai_addr, address.ai_addrlen) == 0; }

// Call this after connectTo: on a non-blocking socket, connect usually returns before the
// connection is made, which connectTo would report as failure.
bool setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void shutdownAndClose(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

std::string errorText(int error) { return std::generic_category().message(error); }

}  // namespace gh::socket_net
