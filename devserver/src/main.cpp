// pellmoor-devserver: a local backend for development, speaking the app's part of the PocketBase API.
#include "dev_server.h"

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void usage() {
  std::cerr
      << "usage: pellmoor-devserver [--port N] [--data DIR] [--schema FILE]\n"
         "  --port N    listen on 127.0.0.1:N (default 8090; 0 picks a free port)\n"
         "  --data DIR  keep records and files in DIR across restarts\n"
         "  --schema FILE  the collections and rules (default: backend/pb_schema.json of the sources)\n";
}

bool parsePort(const char* text, int& port) {
  if (!text || !*text || std::strlen(text) > 5) return false;
  int v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  if (v > 65535) return false;
  port = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  pm::devserver::DevServer::Options options;
  options.port = 8090;
  options.logRequests = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], options.port)) {
        std::cerr << "invalid port: " << argv[i] << "\n";
        return 2;
      }
    } else if (arg == "--data" && i + 1 < argc) {
      options.dataDir = argv[++i];
    } else if (arg == "--schema" && i + 1 < argc) {
      options.schemaFile = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      usage();
      return 2;
    }
  }

  // A bounded number of malloc arenas: with a worker per connection, one arena per thread kept freed memory
  // resident, and with two the workers, the writer and the readers waited for one another's allocations (a
  // list took twice as long, and the writes beside it queued behind them).
  mallopt(M_ARENA_MAX, 16);

  // A file-size limit then fails the write, which is answered as an error, instead of killing the server.
  std::signal(SIGXFSZ, SIG_IGN);

  // Block the stop signals in every thread; the main thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  pm::devserver::DevServer server(options);
  if (!server.start()) {
    std::cerr << "pellmoor-devserver: cannot start on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  std::cout << "pellmoor-devserver listening on " << server.baseUrl() << std::endl;
  if (!options.dataDir.empty()) std::cout << "data directory: " << options.dataDir.string() << std::endl;

  int sig = 0;
  sigwait(&signals, &sig);
  std::cout << "stopping" << std::endl;
  server.stop();
  return 0;
}
