// A real nginx on 127.0.0.1, run by a test with a generated configuration.
//
// Serves `root()` on a free port: plain files with Content-Length and Range,
// /gz/ with gzip on, /norange/ with ranges switched off (max_ranges 0), and
// optionally an https server with a given certificate (then both servers
// also redirect, see redirects()). Runs in the
// foreground as one process; the destructor stops it, also when a test fails.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/http/Ports.h"
#include "support/Files.h"
#include "support/TempDir.h"

extern char** environ;

namespace gh::test {

struct TlsFiles {
  std::string certificate;
  std::string key;
};

class NginxServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";

  // `extraLocations` goes into the plain server block as it is.
  explicit NginxServer(std::optional<TlsFiles> tls = std::nullopt, std::string extraLocations = {})
      : tls_(std::move(tls)), extra_(std::move(extraLocations)) {
    std::filesystem::create_directories(dir_.path() / "www");
    std::filesystem::create_directories(dir_.path() / "tmp");
    // Another process may take the port between the probe and nginx's bind.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = freePort();
      tlsPort_ = tls_ ? freePort() : 0;
      writeConfig();
      if (start()) return;
    }
    throw std::runtime_error("nginx did not start: " + errorLog());
  }

  ~NginxServer() { stop(); }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  int tlsPort() const { return tlsPort_; }
  std::string root() const { return (dir_.path() / "www").string(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string httpsUrl(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(tlsPort_) + path;
  }
  // Writes a file under the served root ("files/a.bin").
  void put(const std::string& relative, const std::string& bytes) const { writeFile(root() + "/" + relative, bytes); }

  // One line per request answered so far:
  // "METHOD URI PROTOCOL range=[...] ae=[...] status=N ce=[content encoding]".
  // A client holds the whole response a moment before nginx writes its line,
  // so this first makes a request of its own and reads it to the end. nginx
  // logs a request before it closes the connection and serves requests one at
  // a time on one thread, so by then every request answered earlier is in the
  // log. The marker's own lines are left out.
  std::vector<std::string> accessLog() const {
    awaitLog();
    std::vector<std::string> lines;
    std::ifstream in(dir_.file("access.log"));
    for (std::string line; std::getline(in, line);)
      if (!line.starts_with(std::string("GET ") + kLogMark + " ")) lines.push_back(line);
    return lines;
  }

  std::string errorLog() const {
    std::ifstream in(dir_.file("error.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static constexpr const char* kLogMark = "/log-mark";

  // One HTTP/1.0 request for kLogMark on the plain port, read until nginx
  // closes the connection.
  void awaitLog() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("NginxServer: socket failed");
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const sockaddr_in address = loopback(port_);
    const std::string request = std::string("GET ") + kLogMark + " HTTP/1.0\r\n\r\n";
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    char buffer[512];
    ssize_t got = 0;
    while (ok && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    ::close(fd);
    if (!ok || got < 0) throw std::runtime_error("NginxServer: the log marker request on port " +
                                                 std::to_string(port_) + " failed");
  }

  // With https, both servers redirect /to-http/REST to the plain server's
  // /REST and /to-https/REST to the https server's (as localhost, the
  // certificate's name).
  std::string redirects() const {
    return "    location /to-http/ { rewrite ^/to-http/(.*)$ http://127.0.0.1:" + std::to_string(port_) +
           "/$1 redirect; }\n    location /to-https/ { rewrite ^/to-https/(.*)$ https://localhost:" +
           std::to_string(tlsPort_) + "/$1 redirect; }\n";
  }

  void writeConfig() const {
    const std::string prefix = dir_.path().string();
    std::ostringstream c;
    c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "pid " << prefix << "/nginx.pid;\n"
      << "error_log " << prefix << "/error.log warn;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n"
      << "  log_format t '$request_method $request_uri $server_protocol range=[$http_range] "
         "ae=[$http_accept_encoding] status=$status ce=[$sent_http_content_encoding]';\n"
      << "  access_log " << prefix << "/access.log t;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      c << "  " << temp << "_temp_path " << prefix << "/tmp/" << temp << ";\n";
    c << "  types { text/plain txt; application/octet-stream bin; }\n"
      << "  default_type application/octet-stream;\n"
      << "  sendfile on;\n"
      << "  keepalive_timeout 30;\n"
      << "  root " << prefix << "/www;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << port_ << ";\n"
      << "    location /gz/ { gzip on; gzip_types text/plain; gzip_min_length 1; gzip_http_version 1.0; }\n"
      << "    location /norange/ { max_ranges 0; }\n"
      << "    location = " << kLogMark << " { return 204; }\n"
      << (tls_ ? redirects() : std::string())
      << extra_ << "\n"
      << "  }\n";
    if (tls_)
      c << "  server {\n"
        << "    listen 127.0.0.1:" << tlsPort_ << " ssl;\n"
        << "    ssl_certificate " << tls_->certificate << ";\n"
        << "    ssl_certificate_key " << tls_->key << ";\n"
        << redirects()
        << "  }\n";
    c << "}\n";
    writeFile(dir_.file("nginx.conf"), c.str());
  }

  bool start() {
    const std::string prefix = dir_.path().string() + "/";
    const std::string conf = dir_.file("nginx.conf");
    const std::string errorLogPath = dir_.file("error.log");
    std::vector<std::string> args = {kBinary, "-p", prefix, "-c", conf, "-e", errorLogPath};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kBinary, nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot run " + std::string(kBinary));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      // nginx writes its pid file only after it has bound its ports, so a
      // listener found there is this nginx, not a process that took a port.
      if (pidFileWritten() && canConnect(port_) && (!tls_ || canConnect(tlsPort_))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    return false;
  }

  bool pidFileWritten() const {
    std::ifstream in(dir_.file("nginx.pid"));
    pid_t written = -1;
    return static_cast<bool>(in >> written) && written == pid_;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

  TempDir dir_;
  std::optional<TlsFiles> tls_;
  std::string extra_;
  int port_ = 0;
  int tlsPort_ = 0;
  pid_t pid_ = -1;
};

}  // namespace gh::test
