/*
 * Runs one HTTP attempt per call to perform, using curl's multi interface so that the wait can be
 * interrupted. The borrowed channel's easy handle is set up afresh, callbacks gather the answer in
 * an Exchange on the stack, and a loop drives the transfer while it checks for cancellation and
 * stalls. The outcome is then sorted into a response or an Error. Each return after the borrow
 * gives the channel back first, and the idle list and curl's shared data are guarded by mutexes,
 * so several threads can use one transport.
 */
#include "s3/http.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>

#include "s3/extra_roots.hpp"

namespace skiff::s3 {

namespace {

void initCurlOnce() {
    // Global set-up must come before other curl calls, and call_once makes transports built at the
    // same time wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The unsigned char parameters keep std::tolower from getting a negative value.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Returns a view into the same text, so it is valid only as long as the caller's buffer. The line
// ending is cut only at the back, where curl's header lines carry it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// What one attempt collects while curl runs.
struct Exchange {
    std::string_view body;
    CURL* easy = nullptr;
    const std::function<bool(long, std::string_view)>* sink = nullptr;
    long sinkStatus = 0;
    std::optional<bool> toSink;  // decided by the status, on the first body bytes
    std::size_t sent = 0;
    HttpResponse response;
    // Lets kindOf tell a failure before the answer from one during it.
    bool statusSeen = false;
    std::uint64_t headerBytes = 0;  // received, which curl's download count leaves out
};

// Hands curl the next piece of the body; returning 0 marks its end. A 10-byte body read into a
// 16-byte buffer gives 10, then 0.
std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const std::size_t n = std::min(size * count, x.body.size() - x.sent);
    std::copy_n(x.body.data() + x.sent, n, buffer);
    x.sent += n;
    return n;
}

// curl calls this when it has to send the body again, for instance after a reused connection
// turned out to be dead. Moving sent back makes readBody start from there; an offset equal to the
// size is valid and leaves nothing to read.
int seekBody(void* user, curl_off_t offset, int origin) {
    auto& x = *static_cast<Exchange*>(user);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > x.body.size())
        return CURL_SEEKFUNC_CANTSEEK;
    x.sent = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    // The status is known before the first body bytes, so the choice is made once and holds for
    // the whole body. An answer outside 2xx is collected in the response even when there is a
    // sink, which keeps an error document out of the caller's data.
    if (!x.toSink) {
        long status = 0;
        curl_easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &status);
        x.toSink = x.sink && *x.sink && status >= 200 && status < 300;
        x.sinkStatus = status;
    }
    // Taking fewer bytes than offered makes curl stop with a write error, which kindOf turns into
    // a ResponseError because a status line has been seen.
    if (*x.toSink) return (*x.sink)(x.sinkStatus, std::string_view(data, size * count)) ? size * count : 0;
    x.response.body.append(data, size * count);
    return size * count;
}

// curl passes one complete header line per call. The split is at the first colon, so a value may
// hold more of them, and the blank line that ends the headers has none and is skipped.
std::size_t writeHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    x.headerBytes += size * count;
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line (after 100 Continue, say) starts the headers afresh.
        x.statusSeen = true;
        x.response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        x.response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                        std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

Error failure(ErrorKind kind, std::string detail) {
    Error e;
    e.kind = kind;
    e.detail = std::move(detail);
    return e;
}

// Sorts a libcurl failure into the kinds: anything that goes wrong once the
// response has begun to arrive means the response cannot be read.
ErrorKind kindOf(CURLcode code, bool statusSeen) {
    // The named codes win over statusSeen, so a timeout in the middle of a body is still a
    // TimeoutError. A connection reset falls to the default: DispatchFailure before the status
    // line, ResponseError after it.
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return ErrorKind::TimeoutError;
        case CURLE_URL_MALFORMAT:
        case CURLE_BAD_FUNCTION_ARGUMENT: return ErrorKind::ConstructionFailure;
        // Only http and https URLs are ever built: this is a reply that is not HTTP/1.x.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING: return ErrorKind::ResponseError;
        default: return statusSeen ? ErrorKind::ResponseError : ErrorKind::DispatchFailure;
    }
}

}  // namespace

// A header that is present but empty gives an empty string, not nullopt.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return std::nullopt;
}

// Name lookups and TLS sessions shared by the channels, and the extra trust roots.
struct Transport::Shared {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, indexed by the value curl passes to lock and unlock.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::optional<ExtraRoots> extraRoots;
    curl_slist* connectTo = nullptr;

    Shared() {
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        // curl keeps this address, so a Shared must not move; the transport holds it through a
        // unique_ptr.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Shared() {
        curl_share_cleanup(share);
        // curl does not copy the list it is given for CURLOPT_CONNECT_TO, so it has to last as
        // long as the requests that use it.
        curl_slist_free_all(connectTo);
    }

    // Shared and exclusive access are treated alike: each request for the data takes the mutex
    // alone.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

// A multi handle holds the connection cache; its one easy handle does the request.
struct Transport::Channel {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    ~Channel() {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
};

Transport::Transport(TransportOptions options) : options_(std::move(options)) {
    // Has to run before Shared is built, whose constructor already calls curl.
    initCurlOnce();
    shared_ = std::make_unique<Shared>();
    if (options_.caBundle) shared_->extraRoots.emplace(*options_.caBundle);
    if (options_.connectTo) shared_->connectTo = curl_slist_append(nullptr, options_.connectTo->c_str());
}

Transport::~Transport() {
    idle_.clear();  // channels before the share they use
}

// Takes the channel given back last, whose connection has had the least time to be closed by the
// server. With none idle it makes a new one outside the lock, so the number of channels grows to
// the highest number of requests running at once.
std::unique_ptr<Transport::Channel> Transport::borrow() {
    {
        std::lock_guard lock(idleMutex_);
        if (!idle_.empty()) {
            auto channel = std::move(idle_.back());
            idle_.pop_back();
            return channel;
        }
    }
    return std::make_unique<Channel>();
}

void Transport::giveBack(std::unique_ptr<Channel> channel) {
    std::lock_guard lock(idleMutex_);
    idle_.push_back(std::move(channel));
}

std::expected<HttpResponse, Error> Transport::perform(const HttpRequest& request, CancelToken* cancel) {
    // A line break in a value would end the header and begin another. Tabs are allowed, and
    // unsigned char lets bytes from 0x80 up pass. The check comes before borrow, so this return
    // has no channel to give back.
    for (const auto& [name, value] : request.headers)
        if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }))
            return std::unexpected(failure(ErrorKind::ConstructionFailure,
                                           fmt::format("header {} holds a control character", name)));

    auto channel = borrow();
    CURL* easy = channel->easy;
    // Clears the options left by the channel's previous request. Open connections survive, as they
    // belong to the multi handle.
    curl_easy_reset(easy);

    Exchange x;
    x.body = request.body;
    x.easy = easy;
    x.sink = &request.onBodyReceived;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
    // curl's own additions that the request must not carry
    headers = curl_slist_append(headers, "Expect:");
    // A name followed by a bare colon tells curl to leave that header out. Without this a POST
    // would carry curl's form content type; one set by the caller is kept.
    if (std::none_of(request.headers.begin(), request.headers.end(),
                     [](const auto& h) { return sameName(h.first, "content-type"); }))
        headers = curl_slist_append(headers, "Content-Type:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Stops curl from resolving dot segments: a key such as "a/../b" would otherwise be requested
    // as "b", another object.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
    // Keeps curl from using signals for its timeouts, which does not work with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Only connecting is timed by curl; the rest of the transfer is left to the StallWatch below.
    // A value of 0 would mean curl's own default, not the absence of a limit.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));  // the system's store
#endif
    if (shared_->extraRoots) shared_->extraRoots->apply(easy);
    // Never a proxy from the environment: an empty proxy means a direct
    // connection, and a configured one is used for every host.
    curl_easy_setopt(easy, CURLOPT_PROXY, options_.proxy ? options_.proxy->c_str() : "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (shared_->connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, shared_->connectTo);
    if (options_.proxy) {
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
        // An https request goes through a CONNECT tunnel, so TLS runs to the service itself; a
        // plain http request is handed to the proxy to forward.
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, request.url.starts_with("https:") ? 1L : 0L);
        // Otherwise the proxy's reply to CONNECT would reach writeHeader and set statusSeen, and a
        // TLS failure after it would be taken for a ResponseError instead of a DispatchFailure.
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &writeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &x);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &seekBody);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &x);
    const auto bodySize = static_cast<curl_off_t>(request.body.size());
    if (request.method == "HEAD") {
        // Without it curl would wait for the body that Content-Length announces but a HEAD answer
        // never brings.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "PUT") {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        // Knowing the size, curl sends a Content-Length instead of a chunked body.
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, bodySize);
    } else if (request.method == "POST") {
        // No POSTFIELDS are set, so curl fetches the body through readBody, as for PUT.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, bodySize);
    } else if (request.method != "GET") {
        // Changes only the method word: a DELETE goes out like a GET, without reading the body.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // Run the transfer; a cancellation wakes the wait at once, and the byte
    // counts are looked at often enough to notice a stall in time.
    CURLM* multi = channel->multi;
    curl_multi_add_handle(multi, easy);
    std::optional<std::uint64_t> waker;
    if (cancel) waker = cancel->addWaker([multi] { curl_multi_wakeup(multi); });
    // Getting no waker for a token counts as already cancelled, and the loop is then skipped.
    bool aborted = cancel && !waker;
    std::uint64_t reportedSent = 0;
    StallLimits limits = options_.stallLimits;
    // limits is a copy, so the override ends with this request.
    if (request.answerLimit) limits.answer = *request.answerLimit;
    StallWatch watch(limits, request.body.size(), StallWatch::Clock::now());
    const int pollMs = static_cast<int>(watch.checkInterval().count());
    bool stalled = false;
    CURLcode result = CURLE_OK;
    CURLMcode multiResult = CURLM_OK;
    for (int running = 1; !aborted;) {
        multiResult = curl_multi_perform(multi, &running);
        // Completion is checked before cancellation, so a transfer that finishes in this step
        // keeps its result even if a cancel came meanwhile.
        if (multiResult != CURLM_OK || running == 0) break;
        if (cancel && cancel->cancelled()) {
            aborted = true;
            break;
        }
        curl_off_t sent = 0, received = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        if (request.onBodySent && static_cast<std::uint64_t>(sent) != reportedSent) {
            reportedSent = static_cast<std::uint64_t>(sent);
            request.onBodySent(reportedSent);
        }
        // Header bytes are added so that an answer still sending its headers counts as progress.
        if (watch.stalled(StallWatch::Clock::now(), static_cast<std::uint64_t>(sent),
                          x.headerBytes + static_cast<std::uint64_t>(received))) {
            stalled = true;
            break;
        }
        // Sleeps until a socket is ready, pollMs has passed or the waker fires. A wakeup that
        // comes just before this call is not lost; it makes the call return at once.
        multiResult = curl_multi_poll(multi, nullptr, 0, pollMs, nullptr);
        if (multiResult != CURLM_OK) break;
    }
    // The waker holds this channel's multi handle, so it must be gone before the channel is given
    // back and perhaps used by another request or destroyed.
    if (waker) cancel->removeWaker(*waker);
    if (!aborted && !stalled && multiResult == CURLM_OK) {
        int queued = 0;
        // The outcome has to be read before the handle is removed, since curl's messages do not
        // outlive that.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(multi, easy);
    // curl reads this list during the transfer without copying it, so it is freed only now.
    curl_slist_free_all(headers);

    if (aborted) {
        giveBack(std::move(channel));
        Error e = failure(ErrorKind::DispatchFailure, "request cancelled");
        // Sets a cancellation apart from a network failure, which has the same kind.
        e.cancelled = true;
        return std::unexpected(std::move(e));
    }
    if (stalled) {
        giveBack(std::move(channel));
        return std::unexpected(failure(ErrorKind::TimeoutError, watch.describe()));
    }
    if (multiResult != CURLM_OK) {
        giveBack(std::move(channel));
        return std::unexpected(failure(ErrorKind::DispatchFailure, curl_multi_strerror(multiResult)));
    }
    if (result != CURLE_OK) {
        giveBack(std::move(channel));
        // errorText is a local array, so it can still be read after the channel is gone; it is
        // empty when curl had no more to say.
        return std::unexpected(failure(kindOf(result, x.statusSeen),
                                       fmt::format("{}: {}", curl_easy_strerror(result), errorText)));
    }
    // Both values are read before giveBack, after which another thread may borrow the handle and
    // reset it.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &x.response.status);
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &x.response.newConnections);
    giveBack(std::move(channel));
    // The response is a member of x, so without std::move it would be copied, body included.
    return std::move(x.response);
}

}  // namespace skiff::s3
