/*
 * Accepts connections on one thread and serves each on a thread of its own, which reads requests,
 * records them, asks the script for a reply and sends it until either side ends the connection.
 * One mutex guards the recorded requests, the open sockets and the list of threads. The destructor
 * depends on a strict order: stop accepting, wake the blocked threads, then join them.
 */
#include "s3/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace skiff::s3test {

namespace {

// HTTP header names are case-insensitive, so "Content-Length" and "content-length" must match.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Reads one request from the connection; false when the peer closed it.
bool readRequest(int fd, std::string& buffer, ReceivedRequest& request) {
    char chunk[65536];
    std::size_t end;
    // The buffer outlives this call: a recv may bring bytes of the next request, and those stay in
    // it for the next round.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    // For "GET /b/k HTTP/1.1" the spaces are at 3 and 8, so the target is the 4 characters from
    // position 4: "/b/k".
    std::size_t a = line.find(' '), b = line.rfind(' ');
    request.method = line.substr(0, a);
    request.target = line.substr(a + 1, b - a - 1);
    std::size_t length = 0;
    while (lineEnd != std::string::npos) {
        std::size_t start = lineEnd + 2;
        // lineEnd moves on before the line is examined, so the continue below cannot loop on the
        // same line. It becomes npos at the last header, which ends the loop.
        lineEnd = head.find("\r\n", start);
        std::string header = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        std::size_t colon = header.find(':');
        if (colon == std::string::npos) continue;
        std::string name = header.substr(0, colon);
        std::string value = header.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (sameName(name, "content-length")) length = std::stoul(value);
        request.headers.emplace_back(std::move(name), std::move(value));
    }
    // Without a Content-Length header the length is 0 and the body stays empty.
    while (buffer.size() < length) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);
    return true;
}

void sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error return; otherwise SIGPIPE would end the test process.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

LoopbackServer::LoopbackServer(Script script, bool ipv6) : script_(std::move(script)), ipv6_(ipv6) {
    listenFd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (ipv6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        size = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof v4;
    }
    // The port in the zeroed address is 0, so the system picks a free one, and getsockname reads
    // back which.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port : reinterpret_cast<sockaddr_in&>(address).sin_port);
    // Started last, when the listening socket and the port are set.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    // Set before the shutdown, so that the accept it wakes finds the flag and returns.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Only the acceptor adds to threads_, so after this join the list no longer changes.
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Ends a recv that is waiting for a client; the notify below does the same for threads
        // held by a Hang reply.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        stopped_.notify_all();
    }
    // Joined outside the lock, because each serving thread takes the mutex once more before it
    // ends.
    for (auto& thread : threads_) thread.join();
    ::close(listenFd_);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0 || stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        ++connections_;
        std::lock_guard lock(mutex_);
        open_.push_back(fd);
        threads_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd) {
    std::string buffer;
    for (;;) {
        ReceivedRequest request;
        if (!readRequest(fd, buffer, request)) break;
        std::size_t index;
        {
            // The index is taken and the request stored under one lock, so the number the script
            // gets is the request's position in requests(), also across connections. The script
            // itself runs unlocked and may be called from several threads at once.
            std::lock_guard lock(mutex_);
            index = requests_.size();
            requests_.push_back(request);
        }
        Reply reply = script_(index, request);
        if (reply.kind == Reply::Kind::Drop) break;
        if (reply.kind == Reply::Kind::Raw) {
            sendAll(fd, reply.body);
            break;
        }
        if (reply.kind == Reply::Kind::Hang) {
            std::unique_lock lock(mutex_);
            // The predicate is tested before waiting, so a thread that comes here after the notify
            // does not sleep.
            stopped_.wait(lock, [this] { return stopping_.load(); });
            break;
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        // A HEAD reply may announce a length through the script's body, but the body itself is not
        // sent.
        if (request.method != "HEAD" || !reply.body.empty())
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "\r\n";
        if (request.method != "HEAD") out += reply.body;
        sendAll(fd, out);
    }
    std::lock_guard lock(mutex_);
    // Removed and closed under one lock, so the destructor does not shut down a descriptor number
    // that has been closed and reused.
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    ::close(fd);
}

}  // namespace skiff::s3test
