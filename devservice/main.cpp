// snapvane-devservice: the local HTTPS photo service for trying Snapvane and for its tests.
#include "dev_service.h"
#include "service_options.h"

#include <csignal>
#include <pthread.h>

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

    try {
        DevService service(options);
        const int port = service.bind();
        if (port <= 0) {
            std::cerr << "snapvane-devservice: cannot listen on 127.0.0.1:" << options.port
                      << std::endl;
            return 1;
        }
        std::thread([&service, stopSignals] {
            int received = 0;
            sigwait(&stopSignals, &received);
            service.stop();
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
        return service.run() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "snapvane-devservice: " << e.what() << std::endl;
        return 1;
    }
}
