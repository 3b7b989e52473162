// snapvane-devservice: the local HTTPS photo service for trying Snapvane and for its tests.
#include "dev_service.h"
#include "service_options.h"

#include <csignal>
#include <malloc.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>

using snapvane::devservice::DevService;
using snapvane::devservice::ServiceOptions;

int main(int argc, char** argv) {
    ServiceOptions options;
    std::string error;
    bool help = false;
    if (!ServiceOptions::parse(std::vector<std::string>(argv + 1, argv + argc), options, error,
                               help)) {
        std::cerr << "snapvane-devservice: " << error << "\n" << ServiceOptions::usage();
        return 2;
    }
    if (help) {
        std::cout << ServiceOptions::usage();
        return 0;
    }

    // Signals are taken by one waiting thread, so the server stops cleanly and the database
    // is closed.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Upload bodies are megabytes each: keep such blocks in the heap for reuse instead of mapping
    // and unmapping fresh pages for every request.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);

    try {
        DevService service(options);
        const int port = service.bind();
        if (port <= 0) {
            std::cerr << "snapvane-devservice: cannot listen on 127.0.0.1:" << options.port
                      << std::endl;
            return 1;
        }
        std::promise<void> finished;
        auto finishedFuture = finished.get_future();
        std::thread([&service, stopSignals, f = std::move(finishedFuture)] {
            int received = 0;
            sigwait(&stopSignals, &received);
            service.stop();
            // Requests under way get a few seconds to be answered; a connection that still
            // lingers after that (a handshake that never ends) must not hold the exit.
            if (f.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
                std::cout.flush();
                std::_Exit(0);
            }
        }).detach();

        std::cout << "listening: https://127.0.0.1:" << port << "/\n"
                  << "api: " << service.apiBaseUrl() << "\n"
                  << "web: " << service.webBaseUrl() << "\n"
                  << "ca: " << service.tls().caCertFile.string() << "\n"
                  << "data: " << options.dataDir.string() << "\n"
                  << "demo user: " << ServiceOptions::demoUser << "\n";
        if (options.demoPasswordFromFlag)
            std::cout << "demo password: (set by --demo-password)\n";
        else
            std::cout << "demo password: " << ServiceOptions::defaultDemoPassword << " (default)\n";
        std::cout << "admin secret file: " << service.adminSecretFile().string() << "\n"
                  << "ready" << std::endl;
        const bool ran = service.run();
        finished.set_value();
        return ran ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "snapvane-devservice: " << e.what() << std::endl;
        return 1;
    }
}
