// The address-family probe and name resolution of the socket worker.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "net/SocketConnector.h"
#include "platform/Log.h"

namespace {

struct ProbeCase {
  const char* host;
  int family;
  std::vector<std::string> lines;  // the whole info lines
};

TEST(SocketConnector, ProbeChoosesTheFamilyOfTheFirstAddressAndLogsIt) {
  gh::Log::setSink(nullptr);
  const ProbeCase cases[] = {
      {"127.0.0.1", AF_INET, {"AddressFamily.InterNetwork"}},
      {"::1", AF_INET6, {"AddressFamily.InterNetworkV6"}},
      // An empty name fails in the resolver itself, without asking a name
      // server: the family line, then the error on a line of its own.
      {"", AF_INET, {"AddressFamily.InterNetwork", "Name or service not known"}},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.host);
    gh::LogCapture log;
    EXPECT_EQ(gh::socket_net::probeAddressFamily(c.host), c.family);
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
      lines.push_back(entry.message);
      EXPECT_EQ(entry.type, gh::LogType::Log);
    }
    EXPECT_EQ(lines, c.lines);
  }
  gh::Log::resetSink();
}

TEST(SocketConnector, ResolveMapsIpv4IntoAnIpv6SocketAndRefusesBadInput) {
  EXPECT_NE(gh::socket_net::resolve("127.0.0.1", 80, AF_INET), nullptr);
  const gh::socket_net::AddrInfoList mapped = gh::socket_net::resolve("127.0.0.1", 80, AF_INET6);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->ai_family, AF_INET6);
  EXPECT_EQ(gh::socket_net::resolve("::1", 80, AF_INET), nullptr);
  // Cut down to 16 bits, 65536 would become port 0 and the -1 below port 65535.
  EXPECT_EQ(gh::socket_net::resolve("127.0.0.1", 65536, AF_INET), nullptr);
  EXPECT_EQ(gh::socket_net::resolve("127.0.0.1", -1, AF_INET), nullptr);
  EXPECT_EQ(gh::socket_net::resolve("", 80, AF_INET), nullptr);
  // Length 14 keeps the NUL and the four characters after it (9 + 1 + 4); read as a C string, the
  // name would be a valid address.
  EXPECT_EQ(gh::socket_net::resolve(std::string("127.0.0.1\0evil", 14), 80, AF_INET), nullptr);
}

}  // namespace
