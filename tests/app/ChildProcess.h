// Runs gamehost as a child process with its output (stdout and stderr
// together) read through a pipe, so tests see exactly what a user sees.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh::test {

struct ChildResult {
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string output;
};

// Runs GH_GAMEHOST_BIN with `args` and the extra `env` ("NAME=value").
// `onOutput` sees the output so far after every read; returning true sends
// the child `stopSignal` (by default SIGKILL: it ends at once), and the output
// is still read to its end. A child still running after `timeout` is killed
// and the result says so. With `stdoutFile` the child's stdout goes to that
// file and only its stderr is read. `onStart` gets the child's process id
// once it runs.
inline ChildResult runGamehost(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                               const std::function<bool(const std::string&)>& onOutput = {},
                               std::chrono::seconds timeout = std::chrono::seconds(60), int stopSignal = SIGKILL,
                               const std::string& stdoutFile = {}, const std::function<void(pid_t)>& onStart = {}) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int outFd = stdoutFile.empty() ? fds[1] : ::open(stdoutFile.c_str(), O_WRONLY | O_CLOEXEC);
  if (outFd < 0) throw std::runtime_error("cannot open " + stdoutFile);
  std::vector<std::string> argvText{GH_GAMEHOST_BIN};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The environment is built before fork: the child only calls dup2 and exec.
  // An extra variable replaces the inherited one of the same name.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const bool replaced =
        std::any_of(env.begin(), env.end(), [&](const std::string& extra) { return nameOf(extra) == nameOf(entry); });
    if (!replaced) envText.push_back(entry);
  }
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(outFd, 1);
    ::dup2(fds[1], 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (outFd != fds[1]) ::close(outFd);
  if (onStart) onStart(pid);
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool stopped = false;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      result.output += "\n[test] gamehost timed out and was killed\n";
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
    if (!stopped && onOutput && onOutput(result.output)) {
      ::kill(pid, stopSignal);
      stopped = true;
    }
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace gh::test
