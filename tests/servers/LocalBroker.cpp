/*
 * Runs a mosquitto broker as a child process for tests, on a loopback port and with a temporary
 * folder of its own. The constructor chooses both once, so the port stays the same when Stop is
 * followed by Start. Start writes the configuration, spawns the program and returns only after the
 * broker has reported that it is running; from then on a thread discards its output. A positive
 * pid means that there is a child to stop and reap.
 */
#include "LocalBroker.h"

#include "Descriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

int FreeLoopbackPort()
{
    // Binding to port zero makes the system choose a free port. The socket closes on return, which
    // leaves the port for the broker to bind.
    Descriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket.Get() < 0 || bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

std::string LocalBroker::Program()
{
    namespace fs = std::filesystem;
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    const std::string configured = OVN_MOSQUITTO_BROKER;
    if (!configured.empty() && fs::is_regular_file(configured, error))
        return configured;
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream list(path);
        for (std::string folder; std::getline(list, folder, ':');)
            folders.push_back(folder);
    }
    // Broker programs are often installed in these folders, which an ordinary user's PATH may
    // lack. They come last, so PATH wins.
    folders.insert(folders.end(), {"/usr/sbin", "/usr/local/sbin"});
    for (const auto& folder : folders)
        if (!folder.empty() && access((fs::path(folder) / "mosquitto").c_str(), X_OK) == 0)
            return (fs::path(folder) / "mosquitto").string();
    return {};
}

LocalBroker::LocalBroker()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ovn-broker-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so "pattern" holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder for the broker");
    folder = pattern;
    port = FreeLoopbackPort();
}

LocalBroker::~LocalBroker()
{
    // The broker has to be gone before its folder is removed. The error code then keeps a failed
    // removal from throwing out of the destructor.
    Stop();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

void LocalBroker::Start()
{
    if (pid > 0)
        return;
    const std::string program = Program();
    if (program.empty())
        throw std::runtime_error("the mosquitto broker is not installed (scripts/install-deps.sh installs it)");
    const std::string config = folder + "/mosquitto.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // broker reads it.
    std::ofstream(config) << "listener " << port << " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                          << "log_dest stderr\n"; // unbuffered: "running" arrives when it is written

    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("no pipe for the broker");
    Descriptor readEnd(ends[0]), writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, readEnd.Get());
    std::vector<std::string> arguments = {program, "-c", config};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself, so zero means success.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or the read below would never see the end of the output
    // if the broker exits.
    writeEnd.Reset();
    if (spawned != 0) {
        pid = -1;
        throw std::runtime_error("cannot start " + program);
    }

    // The broker says "running" once it listens; its output ends when it gives up.
    std::string output;
    char chunk[4096];
    // Searches all output so far, so the word is found even when two reads split it.
    while (output.find(" running") == std::string::npos) {
        const ssize_t read = ::read(readEnd.Get(), chunk, sizeof chunk);
        if (read <= 0) {
            // Reaps the child and clears pid, so that Stop does not later signal a process that is
            // gone.
            waitpid(pid, nullptr, 0);
            pid = -1;
            throw std::runtime_error("the broker did not start: " + output);
        }
        output.append(chunk, static_cast<size_t>(read));
    }
    // The output must be read for as long as the broker runs, as a full pipe would block its
    // logging. The thread takes over the descriptor and closes it.
    logReader = std::thread([fd = readEnd.Release()] {
        char discard[4096];
        while (::read(fd, discard, sizeof discard) > 0) {
        }
        close(fd);
    });
}

void LocalBroker::Stop()
{
    // The order matters: the broker's exit closes the write end of the pipe, which ends the
    // reader's loop. Joining first would wait for a broker that is still running.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (logReader.joinable())
        logReader.join();
}
