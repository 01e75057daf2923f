// A certificate authority of the test's own, made with the openssl command:
// a CA certificate and a server certificate for the name "localhost" only
// (no IP address), so that a request to 127.0.0.1 fails the host-name check.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "net/http/NginxServer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace gh::test {

class TestCa {
 public:
  TestCa() {
    writeFile(dir_.file("server.ext"),
              "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509" + ec + " -keyout ca.key -out ca.crt -subj /CN=gamehost-test-ca -days 2" +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    run("openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=localhost");
    run("openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2"
        " -extfile server.ext");
  }

  std::string caCertificate() const { return dir_.file("ca.crt"); }
  TlsFiles serverFiles() const { return {dir_.file("server.crt"), dir_.file("server.key")}; }

 private:
  void run(const std::string& command) const {
    const std::string full = "cd '" + dir_.path().string() + "' && " + command + " >>openssl.log 2>&1";
    if (std::system(full.c_str()) != 0)
      throw std::runtime_error("TestCa: failed: " + command + "\n" + readFile(dir_.file("openssl.log")));
  }

  TempDir dir_;
};

}  // namespace gh::test
