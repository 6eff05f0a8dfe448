/*
 * Accepts loopback connections one at a time, cuts HTTP requests out of the byte stream and
 * answers them from a script, while test threads wait for what has arrived. The constructor
 * listens and then starts Serve on its own thread, which passes each client to Connection until
 * that client is done. The recorded requests and the flags are shared under the mutex, and
 * "changed" announces new requests and changes of "holding". The server thread sleeps in poll, so
 * Release and the destructor set their flag first and then wake it through a pipe.
 */
#include "HttpReceiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {
std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value of a header in the header block, or empty.
std::string Header(const std::string& head, const std::string& name)
{
    // Header names are matched without regard to case. Lowering keeps the length, so a position
    // found in "lower" also fits "head". The leading line break ties the match to the start of a
    // line, so "X-Content-Length" is not taken for "Content-Length".
    const std::string lower = Lower(head), key = "\r\n" + Lower(name) + ":";
    const auto at = lower.find(key);
    if (at == std::string::npos)
        return {};
    const auto begin = head.find_first_not_of(' ', at + key.size());
    const auto end = head.find("\r\n", begin);
    return head.substr(begin, end - begin);
}

// The zero Content-Length tells the client that the answer is complete although the connection
// stays open for more requests.
std::string Answer(Reply reply)
{
    switch (reply) {
    case Reply::NotFound:
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    case Reply::ServerError:
        return "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
    default:
        return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    }
}
} // namespace

HttpReceiver::HttpReceiver(std::vector<Reply> replies, Reply later) : script(std::move(replies)), then(later)
{
    listener = Descriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port is left at zero, so the system picks a free one; getsockname then reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener.Get() < 0 || bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.Get(), 16) != 0 ||
        getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the HTTP receiver cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    int ends[2];
    // The pipe must not block: Wait drains it until read finds nothing, which would otherwise hang
    // the server thread.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("no pipe for the HTTP receiver");
    wakeRead = Descriptor(ends[0]);
    wakeWrite = Descriptor(ends[1]);
    server = std::thread([this] { Serve(); });
}

HttpReceiver::~HttpReceiver()
{
    {
        // The flag has to be set before Wake; a thread woken earlier could see it still false and
        // go back to sleep.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    Wake();
    server.join();
}

std::string HttpReceiver::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<HttpRequest> HttpReceiver::Requests() const
{
    std::lock_guard lock(mutex);
    return requests;
}

bool HttpReceiver::WaitForRequests(size_t count, std::chrono::seconds limit) const
{
    std::unique_lock lock(mutex);
    // The predicate is tested before sleeping, so requests that arrived before the call count too.
    return changed.wait_for(lock, limit, [&] { return requests.size() >= count; });
}

bool HttpReceiver::WaitUntilHolding(std::chrono::seconds limit) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return holding; });
}

bool HttpReceiver::Holding() const
{
    std::lock_guard lock(mutex);
    return holding;
}

void HttpReceiver::Release()
{
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    Wake();
}

void HttpReceiver::Wake() const
{
    const char byte = 1;
    // The result can be ignored when the pipe is full, since the bytes already in it will wake the
    // poll.
    [[maybe_unused]] const auto written = write(wakeWrite.Get(), &byte, 1);
}

bool HttpReceiver::Wait(int fd) const
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
    // A poll interrupted by a signal returns -1 and is started again.
    while (poll(watched, 2, -1) < 0) {
    }
    // Empties the pipe, so several wakes merge into one. Callers therefore check the flags
    // themselves after each return instead of counting wakes.
    if (watched[1].revents != 0) {
        char drain[64];
        while (read(wakeRead.Get(), drain, sizeof drain) > 0) {
        }
    }
    // Also true when the peer hung up or an error is pending; the recv that follows then reports
    // it.
    return watched[0].revents != 0;
}

void HttpReceiver::Serve()
{
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
        }
        // Woken without a new connection: go round again to check "stopping".
        if (!Wait(listener.Get()))
            continue;
        Descriptor client(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.Get() >= 0)
            Connection(std::move(client));
    }
}

// Owns the client, so each return closes the connection. Bytes stay in "buffer" across requests,
// as one read may bring part of a request or more than one.
void HttpReceiver::Connection(Descriptor client)
{
    std::string buffer;
    char chunk[65536];
    // Reads more of the connection; false when it ended or the receiver stops.
    auto more = [&] {
        while (true) {
            const bool readable = Wait(client.Get());
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return false;
            }
            if (!readable)
                continue;
            const ssize_t read = recv(client.Get(), chunk, sizeof chunk, 0);
            if (read <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(read));
            return true;
        }
    };
    while (true) {
        const auto headEnd = buffer.find("\r\n\r\n");
        // Keeps the line break after the last header, which Header needs to find the end of that
        // value.
        const std::string head = headEnd == std::string::npos ? "" : buffer.substr(0, headEnd + 2);
        const std::string lengthText = Header(head, "Content-Length");
        const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
        // The request is complete once the buffer holds the headers, the four bytes of the blank
        // line and the body. With headEnd 100 and a length of 20 that takes 124 bytes.
        if (headEnd == std::string::npos || buffer.size() < headEnd + 4 + length) {
            if (!more())
                return;
            continue;
        }
        HttpRequest request;
        const auto space = head.find(' '), secondSpace = head.find(' ', space + 1);
        request.method = head.substr(0, space);
        request.path = head.substr(space + 1, secondSpace - space - 1);
        request.contentType = Header(head, "Content-Type");
        request.body = buffer.substr(headEnd + 4, length);
        // Removes just this request; what remains is the start of the next one.
        buffer.erase(0, headEnd + 4 + length);

        Reply reply = then;
        {
            std::lock_guard lock(mutex);
            // The number of requests recorded so far is the index of this one, so the lookup must
            // come before push_back. It counts across connections.
            if (requests.size() < script.size())
                reply = script[requests.size()];
            requests.push_back(std::move(request));
            if (reply == Reply::Hold && !released)
                holding = true;
            changed.notify_all();
        }
        while (reply == Reply::Hold) {
            const bool readable = Wait(client.Get());
            std::unique_lock lock(mutex);
            if (stopping || released) {
                holding = false;
                changed.notify_all();
                if (stopping)
                    return;
                reply = Reply::Ok;
                break;
            }
            // Unlocked before recv, so that test threads can read the state meanwhile.
            lock.unlock();
            if (!readable)
                continue;
            // While held, a connection that ends is a client that gave up.
            const ssize_t read = recv(client.Get(), chunk, sizeof chunk, 0);
            if (read <= 0) {
                lock.lock();
                holding = false;
                changed.notify_all();
                return;
            }
            // Data sent during the hold belongs to a later request and is kept for it.
            buffer.append(chunk, static_cast<size_t>(read));
        }
        const std::string answer = Answer(reply);
        // MSG_NOSIGNAL makes sending to a closed connection fail with an error instead of a
        // SIGPIPE that would end the test process.
        if (send(client.Get(), answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size()))
            return;
    }
}
