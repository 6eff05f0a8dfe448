#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// A program the test starts (found on PATH) and ends. Its standard error is read line by
// line (a carriage return ends a line too) so the test can wait for what it says; its
// standard output goes to a file, or nowhere.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::string& outputPath = "");
    ~ChildProcess(); // kills and reaps it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid > 0; }
    // The next line (after the last one found) containing the text; empty after the timeout
    // or when the program closed its standard error first.
    std::string WaitForLine(const std::string& containing, std::chrono::milliseconds timeout);
    void Signal(int signal) const;
    // Reads standard error to its end and reaps the program: its exit code; -1 when a signal
    // ended it, -2 when it did not end within the timeout (it is then killed).
    int Wait(std::chrono::milliseconds timeout);
    // Every line read so far.
    std::vector<std::string> Lines() const { return lines; }
    std::string Text() const;

private:
    bool ReadSome(std::chrono::steady_clock::time_point until); // false at the end of the output or the time

    pid_t pid = -1;
    int errors = -1; // read end of the standard error pipe
    std::string partial;
    std::vector<std::string> lines;
    size_t nextLine = 0;
    bool reaped = false;
};

// The port of a TCP socket listening on 127.0.0.1 (read from /proc/net/tcp), waited for.
bool WaitForListeningPort(int port, std::chrono::milliseconds timeout);
