// Records every host name the test binary asks the resolver for that is not
// a numeric address: tests that need a server connect to 127.0.0.1 and must
// never wait for a name server (a machine without /etc/hosts can take many
// seconds per lookup). Linking gh_resolver_guard puts a recording
// getaddrinfo in front of the C library's.
#pragma once

#include <string>
#include <vector>

namespace resolver_guard {

// The names looked up since the last call, oldest first; clears the record.
std::vector<std::string> takeNamesLookedUp();

// A lookup of this name waits, like one at a name server that does not
// answer, until releaseHeldLookups (or 30 s), then fails; it is not
// recorded and never reaches the real resolver.
inline constexpr const char* kHeldName = "held-lookup.invalid";
// Lookups of kHeldName from now on wait.
void holdLookups();
void releaseHeldLookups();
// How many lookups of kHeldName wait now.
int heldLookups();

}  // namespace resolver_guard
