/*
 * Runs a program with its error output on a pipe, so that a test can wait for certain lines, send
 * signals and collect the exit code. ReadSome is the single reader: it splits the pipe's bytes
 * into lines, and both WaitForLine and Wait are loops around it. The pipe's end closes the
 * descriptor, which is how Wait tells a finished child from a timeout. Once the child has been
 * waited for, its pid is not used again.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& outputPath)
{
    int pipeEnds[2];
    // With close-on-exec neither pipe end leaks into the child; the copy made on its standard
    // error doesn't inherit the flag and stays open.
    if (arguments.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    // argv needs writable pointers, so they point into these copies, which must stay unchanged
    // until the spawn is done.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the pipe would never report its end after the
    // child exits.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return;
    }
    pid = child;
    errors = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (errors >= 0)
        close(errors);
}

// False means either that the time is up or that the pipe has ended; only in the second case is
// errors -1 afterwards.
bool ChildProcess::ReadSome(std::chrono::steady_clock::time_point until)
{
    if (errors < 0)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd ready{errors, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char chunk[4096];
    const ssize_t count = read(errors, chunk, sizeof chunk);
    if (count <= 0) {
        // Keeps a last line that had no line break.
        if (!partial.empty())
            lines.push_back(partial);
        partial.clear();
        close(errors);
        errors = -1;
        return false;
    }
    for (ssize_t i = 0; i < count; ++i) {
        // Empty pieces are dropped, so "\r\n" ends one line and doesn't add a blank one.
        if (chunk[i] == '\n' || chunk[i] == '\r') {
            if (!partial.empty())
                lines.push_back(partial);
            partial.clear();
        } else {
            partial.push_back(chunk[i]);
        }
    }
    return true;
}

std::string ChildProcess::WaitForLine(const std::string& containing, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Lines already read are searched first. The position carries over between calls, so a
        // line passed over or returned is not seen by a later wait.
        for (; nextLine < lines.size(); ++nextLine)
            if (lines[nextLine].find(containing) != std::string::npos)
                return lines[nextLine++];
        if (!ReadSome(until))
            return "";
    }
}

void ChildProcess::Signal(int signal) const
{
    // A reaped pid may already belong to another process.
    if (pid > 0 && !reaped)
        kill(pid, signal);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (pid <= 0 || reaped)
        return -2;
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Reading on also keeps the child from blocking on a full pipe.
    while (ReadSome(until)) {
    }
    if (errors >= 0) { // still open: the time is up
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        reaped = true;
        return -2;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    reaped = true;
    // The exit code, or -1 if a signal ended the child; -2 above stands for no child or a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ChildProcess::Text() const
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

bool WaitForListeningPort(int port, std::chrono::milliseconds timeout)
{
    char wanted[32];
    // The table shows the loopback address as hex in little-endian byte order and the port as four
    // hex digits, so port 8080 gives "0100007F:1F90".
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        // Opened anew each round to get the current table.
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line); // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local == wanted && state == "0A") // TCP_LISTEN
                return true;
        }
        // The kernel offers no notice of a socket starting to listen: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
