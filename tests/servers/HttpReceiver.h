#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Descriptor.h"

// How the receiver answers one request.
enum class Reply {
    Ok,          // 200
    NotFound,    // 404
    ServerError, // 500
    Hold,        // no answer until Release (200 then), or until the client gives up
};

struct HttpRequest {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
};

// A small HTTP/1.1 server on 127.0.0.1 and a port of its own, on a thread of its own,
// one connection at a time. The n-th request gets the n-th reply of the script, later
// ones "then". The destructor stops it.
class HttpReceiver {
public:
    explicit HttpReceiver(std::vector<Reply> script, Reply then = Reply::Ok);
    ~HttpReceiver();
    HttpReceiver(const HttpReceiver&) = delete;
    HttpReceiver& operator=(const HttpReceiver&) = delete;

    std::string Url(const std::string& path = "/events") const;
    std::vector<HttpRequest> Requests() const;

    // Wait for a condition; false when "limit" passed first.
    bool WaitForRequests(size_t count, std::chrono::seconds limit = std::chrono::seconds(30)) const;
    bool WaitUntilHolding(std::chrono::seconds limit = std::chrono::seconds(30)) const;
    bool Holding() const;
    // Answers the held request with 200 and holds no more.
    void Release();

private:
    void Serve();
    void Connection(Descriptor client);
    bool Wait(int fd) const; // until fd is readable (true) or the receiver is woken
    void Wake() const;

    std::vector<Reply> script;
    Reply then;
    int port = 0;
    Descriptor listener;
    Descriptor wakeRead, wakeWrite;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<HttpRequest> requests;
    bool holding = false;
    bool released = false;
    bool stopping = false;

    std::thread server; // last: starts once everything it uses is made
};
