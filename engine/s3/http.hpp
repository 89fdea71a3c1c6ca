// HTTP for the S3 client, on libcurl. A transport belongs to one S3 client and
// keeps its connections open between requests: each request borrows an idle
// channel (a curl handle pair with its own connection cache) and gives it back,
// so requests made one after another, and each of several concurrent tasks,
// reuse their connection. Name lookups and TLS sessions are shared by all
// channels. TLS is always verified; the proxy is always set explicitly, so
// libcurl never takes one from the environment.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "s3/cancel.hpp"
#include "s3/error.hpp"
#include "s3/sigv4.hpp"
#include "s3/stall_watch.hpp"

namespace skiff::s3 {

struct HttpRequest {
    std::string method;  // HEAD, GET, PUT, POST or DELETE
    std::string url;     // already encoded
    HeaderList headers;
    std::string_view body;  // must stay valid during the call; sent again on a rewind
    // Told the body bytes handed to the connection so far, whenever that count
    // changes; it starts again from 0 on every attempt.
    std::function<void(std::uint64_t)> onBodySent;
    // When set, the body of a 2xx answer goes here as it arrives instead of into
    // the response; a false return stops the transfer (a failed local write).
    std::function<bool(long status, std::string_view bytes)> onBodyReceived;
    // Replaces the transport's answer limit for this request.
    std::optional<std::chrono::milliseconds> answerLimit;
};

struct HttpResponse {
    long status = 0;
    HeaderList headers;
    std::string body;
    long newConnections = 0;  // connections opened for this request (0 when one was reused)

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct TransportOptions {
    std::optional<std::string> proxy;     // "http://host:port"; none means a direct connection
    std::optional<std::string> caBundle;  // PEM file trusted in addition to the system's roots
    std::chrono::milliseconds connectTimeout{3100};
    StallLimits stallLimits;  // a request that stalls past them times out
    std::string userAgent = "Skiff";
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT": connections meant for a
    // host go elsewhere while Host, TLS name and signature stay the same.
    // Only tests set it, to stand a loopback server in for a public endpoint.
    std::optional<std::string> connectTo;
};

class Transport {
public:
    explicit Transport(TransportOptions options);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // One attempt. Any HTTP status is a response; errors are failures to get one.
    std::expected<HttpResponse, Error> perform(const HttpRequest& request, CancelToken* cancel);

private:
    struct Channel;
    struct Shared;

    std::unique_ptr<Channel> borrow();
    void giveBack(std::unique_ptr<Channel> channel);

    const TransportOptions options_;
    std::unique_ptr<Shared> shared_;
    std::mutex idleMutex_;
    std::vector<std::unique_ptr<Channel>> idle_;
};

}  // namespace skiff::s3
