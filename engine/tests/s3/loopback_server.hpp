// A tiny HTTP/1.1 server on 127.0.0.1 for cases no real peer produces on
// demand: it records every request and answers each as a script says (a
// status, silence, or a dropped connection).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace skiff::s3test {

struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(std::string_view name) const;  // "" when absent
};

struct Reply {
    enum class Kind { Respond, Hang, Drop, Raw } kind = Kind::Respond;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};

    static Reply respond(int status, std::string body = {}) { return {Kind::Respond, status, {}, std::move(body)}; }
    static Reply hang() { return {Kind::Hang}; }  // read the request, never answer
    static Reply drop() { return {Kind::Drop}; }  // read the request, close the connection
    static Reply raw(std::string bytes) { return {Kind::Raw, 0, {}, std::move(bytes)}; }  // send, then close
    Reply& with(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

class LoopbackServer {
public:
    // Called for the n-th request (from 0).
    using Script = std::function<Reply(std::size_t index, const ReceivedRequest& request)>;

    // On 127.0.0.1, or on ::1 when ipv6 is set.
    explicit LoopbackServer(Script script, bool ipv6 = false);
    ~LoopbackServer();

    int port() const { return port_; }
    std::string endpoint() const { return (ipv6_ ? "http://[::1]:" : "http://127.0.0.1:") + std::to_string(port_); }
    std::vector<ReceivedRequest> requests() const;
    int connections() const { return connections_.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    Script script_;
    int listenFd_ = -1;
    int port_ = 0;
    bool ipv6_ = false;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::vector<ReceivedRequest> requests_;
    std::vector<int> open_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace skiff::s3test
