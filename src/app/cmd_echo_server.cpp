// `gamehost echo-server [--port N]`: a framed TCP server on 127.0.0.1 that
// echoes every client frame back, for the demo package and for trying
// SocketManager by hand. Runs until interrupted (Ctrl-C or SIGTERM).
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/commands.h"
#include "net/EchoServer.h"
#include "net/SocketMessages.h"

namespace {

void run(const gh::EchoServer::Options& options, int& exitCode) {
  // Blocked before the server thread starts, so that it inherits the mask
  // and only this thread takes the signal.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    gh::EchoServer server(options);
    server.start();
    std::printf("%s\n", gh::socket_msg::echoListening(options.host, server.port()).c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    exitCode = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gamehost: %s\n", e.what());
    exitCode = 1;
  }
}

void setup(CLI::App& app, int& exitCode) {
  CLI::App* command = app.add_subcommand("echo-server", "Serve framed TCP echoes on 127.0.0.1 for SocketManager");
  auto options = std::make_shared<gh::EchoServer::Options>();
  command->add_option("--port", options->port, "Port to listen on (0: any free port)")
      ->default_val(gh::EchoServer::DEFAULT_PORT);
  command->callback([options, &exitCode] { run(*options, exitCode); });
}

const gh::app::CommandRegistrar registrar("echo-server", &setup);

}  // namespace
