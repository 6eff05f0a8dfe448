#pragma once

#include <string>
#include <sys/types.h>
#include <thread>

// A mosquitto broker of the caller's own, listening on 127.0.0.1 only, on a port that
// was free when it was made. Start and Stop may be called more than once; the
// destructor stops it.
class LocalBroker {
public:
    LocalBroker();
    ~LocalBroker();
    LocalBroker(const LocalBroker&) = delete;
    LocalBroker& operator=(const LocalBroker&) = delete;

    // Returns once the broker listens; throws std::runtime_error when the broker program
    // is missing or does not start.
    void Start();
    void Stop();
    int Port() const { return port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

    // The broker program; empty when none is installed.
    static std::string Program();

private:
    std::string folder;
    int port = 0;
    pid_t pid = -1;
    std::thread logReader; // drains the broker's output so it never blocks on it
};

// A port on 127.0.0.1 that nothing listens on at the time of the call.
int FreeLoopbackPort();
