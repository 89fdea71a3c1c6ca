// A minimal S3 endpoint for the upload benchmark: answers HeadBucket,
// PutObject, CreateMultipartUpload, UploadPart, CompleteMultipartUpload and
// AbortMultipartUpload (plus HeadObject and an empty listing, which some
// clients ask for), reads and discards every body, and gives single PUTs the
// MD5 of their bytes as ETag. No signature is checked. One thread per
// connection; prints its port on the first line of standard output. With
// SKIFF_SINK_TRACE=FILE, writes one line per request to FILE: the seconds
// since the sink started at which its first and its last byte arrived, the
// connection, the method, the path and the body's length, for seeing how a
// client spreads its requests over time.
// Usage: bench_upload_sink [port]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// Guards both maps and keeps trace lines whole, since each connection runs on its own thread.
std::mutex objectsMutex;
std::map<std::string, std::pair<unsigned long long, std::string>> objects;       // key -> size, ETag
std::map<std::string, std::pair<std::string, unsigned long long>> openUploads;   // upload id -> key, bytes so far
// Atomic, so upload ids stay unique without taking the lock.
std::atomic<unsigned long long> nextUpload{1};

const auto started = std::chrono::steady_clock::now();
std::FILE* trace = nullptr;  // under objectsMutex

double secondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Reading state of one socket. Bytes that arrive past the current line or body wait in buffer, and
// both line() and body() drain it before they touch the socket, which keeps the stream in order.
struct Connection {
    int fd;
    std::string buffer;  // bytes read beyond the current position
    char chunk[1 << 20];

    // False on an orderly close (recv gives 0) as well as on an error; callers treat both as the
    // end of the connection.
    bool fill() {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
    // Returns the next line without its CRLF: with "a\r\nb" buffered it gives "a" and leaves "b".
    // When the peer closes mid-line the partial text is dropped and nullopt returned.
    std::optional<std::string> line() {
        for (;;) {
            const auto end = buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string out = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return out;
            }
            if (!fill()) return std::nullopt;
        }
    }
    // Passes `length` body bytes to `sink`, reading straight into the chunk buffer.
    template <class Sink>
    bool body(unsigned long long length, Sink&& sink) {
        // Part of the body often arrives together with the headers. For a length of 10 with 4
        // bytes buffered, those 4 go to the sink first and 6 are read from the socket; buffered
        // bytes beyond the length belong to the next request and stay.
        const auto buffered = std::min<unsigned long long>(length, buffer.size());
        sink(buffer.data(), buffered);
        buffer.erase(0, buffered);
        length -= buffered;
        while (length > 0) {
            // Capped at what is left of this body, so the start of a following request is not
            // swallowed.
            const ssize_t got = ::recv(fd, chunk, std::min<unsigned long long>(length, sizeof chunk), 0);
            if (got <= 0) return false;
            sink(chunk, static_cast<std::size_t>(got));
            length -= static_cast<unsigned long long>(got);
        }
        return true;
    }
    void send(const std::string& text) {
        for (std::size_t sent = 0; sent < text.size();) {
            // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return instead of a SIGPIPE that would end the process.
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }
};

std::string lower(std::string text) {
    // tolower is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Tells a name without a value from a missing one: "uploads" gives an empty string for the name
// uploads, while a query without it gives "\x01". Values are returned as sent, with no
// percent-decoding.
std::string queryValue(const std::string& query, const std::string& name) {
    for (std::size_t at = 0; at <= query.size();) {
        const auto end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) return eq == std::string::npos ? "" : pair.substr(eq + 1);
        at = end + 1;
    }
    return "\x01";  // absent
}

// Runs on a thread of its own and answers requests one after another until the peer closes or a
// body breaks off. The connection lives on the heap because its 1 MiB chunk is large for a
// thread's stack.
void serve(int fd) {
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    while (auto requestLine = c->line()) {
        if (requestLine->empty()) continue;
        const double firstByte = secondsSinceStart();
        // The target lies between the first and the last space: "PUT /b/k HTTP/1.1" has them at 3
        // and 8, giving the 4 characters "/b/k".
        const auto sp1 = requestLine->find(' '), sp2 = requestLine->rfind(' ');
        const std::string method = requestLine->substr(0, sp1);
        const std::string target = requestLine->substr(sp1 + 1, sp2 - sp1 - 1);
        std::map<std::string, std::string> headers;
        for (;;) {
            auto header = c->line();
            if (!header) return (void)::close(fd);
            if (header->empty()) break;
            const auto colon = header->find(':');
            std::string value = header->substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // Header names are case-insensitive, so they are stored in lower case and looked up
            // that way below.
            headers[lower(header->substr(0, colon))] = value;
        }
        const auto q = target.find('?');
        const std::string path = target.substr(0, q), query = q == std::string::npos ? "" : target.substr(q + 1);
        // True for "/b" and "/b/", false for "/b/k": a second slash with something after it makes
        // the path an object's.
        const bool onBucket = path.find('/', 1) == std::string::npos || path.find('/', 1) == path.size() - 1;
        // Parts carry an uploadId and are left out, so only single PUTs pay for hashing.
        const bool singlePut = method == "PUT" && queryValue(query, "uploadId") == "\x01" && !onBucket;

        // Such a client may hold back its body until this interim answer comes, so it must go out
        // before the body is read.
        if (lower(headers["expect"]) == "100-continue") c->send("HTTP/1.1 100 Continue\r\n\r\n");
        EVP_MD_CTX* md5 = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
        unsigned long long received = 0;
        auto consume = [&](const char* data, std::size_t size) {
            received += size;
            if (singlePut) EVP_DigestUpdate(md5, data, size);
        };
        bool ok = true;
        if (lower(headers["transfer-encoding"]) == "chunked") {
            for (;;) {
                auto size = c->line();
                if (!size) return (void)::close(fd);
                // Chunk sizes are hexadecimal, so "400" means 1024 bytes; parsing stops at the
                // first other character, which skips any chunk extension.
                const unsigned long long n = std::strtoull(size->c_str(), nullptr, 16);
                if (n == 0) {
                    // Reads up to the blank line after the last chunk, or the trailers would be
                    // taken for the next request line.
                    while (auto trailer = c->line())
                        if (trailer->empty()) break;
                    break;
                }
                // The extra line() consumes the CRLF that closes each chunk's data.
                ok = c->body(n, consume) && c->line().has_value();
                if (!ok) break;
            }
        } else if (headers.count("content-length")) {
            ok = c->body(std::stoull(headers["content-length"]), consume);
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        EVP_DigestFinal_ex(md5, digest, &digestLength);
        EVP_MD_CTX_free(md5);
        // The body broke off, so the stream position is lost: close without an answer.
        if (!ok) break;
        if (trace) {
            std::lock_guard lock(objectsMutex);
            std::fprintf(trace, "%.4f %.4f %d %s %s %llu\n", firstByte, secondsSinceStart(), fd, method.c_str(),
                         target.c_str(), received);
            std::fflush(trace);
        }

        std::string status = "200 OK", extra, body;
        // A HEAD on the bucket matches no branch and keeps the plain 200.
        if (method == "HEAD" && !onBucket) {
            std::lock_guard lock(objectsMutex);
            auto it = objects.find(path);
            if (it == objects.end()) status = "404 Not Found";
            else extra = "ETag: " + it->second.second + "\r\nContent-Length: " + std::to_string(it->second.first) + "\r\n";
        } else if (method == "PUT" && queryValue(query, "partNumber") != "\x01") {
            extra = "ETag: \"part-" + queryValue(query, "partNumber") + "\"\r\n";
            std::lock_guard lock(objectsMutex);
            // Only the running total is kept, so parts may arrive in any order and over several
            // connections.
            openUploads[queryValue(query, "uploadId")].second += received;
        } else if (singlePut) {
            // Room for two digits per digest byte, two quotes and the terminating null. Each
            // snprintf below ends the string anew, so strcat finds its end.
            char hex[2 * EVP_MAX_MD_SIZE + 3] = "\"";
            for (unsigned i = 0; i < digestLength; ++i) std::snprintf(hex + 1 + 2 * i, 3, "%02x", digest[i]);
            std::strcat(hex, "\"");
            extra = std::string("ETag: ") + hex + "\r\n";
            std::lock_guard lock(objectsMutex);
            objects[path] = {received, hex};
        } else if (method == "POST" && queryValue(query, "uploads") != "\x01") {
            const std::string id = "u" + std::to_string(nextUpload++);
            {
                std::lock_guard lock(objectsMutex);
                openUploads[id] = {path, 0};
            }
            body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><InitiateMultipartUploadResult><Bucket>b</Bucket><Key>k"
                   "</Key><UploadId>" + id + "</UploadId></InitiateMultipartUploadResult>";
        } else if (method == "POST" && queryValue(query, "uploadId") != "\x01") {
            std::lock_guard lock(objectsMutex);
            auto it = openUploads.find(queryValue(query, "uploadId"));
            if (it != openUploads.end()) {
                // Completing turns the upload into an object with the summed size, which a later
                // HEAD on the path reports.
                objects[path] = {it->second.second, "\"multipart-1\""};
                openUploads.erase(it);
            }
            body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CompleteMultipartUploadResult><Location>l</Location>"
                   "<Bucket>b</Bucket><Key>k</Key><ETag>\"multipart-1\"</ETag></CompleteMultipartUploadResult>";
        } else if (method == "DELETE") {
            status = "204 No Content";
            std::lock_guard lock(objectsMutex);
            // Erasing an unknown id does nothing, so a repeated abort gets the same 204.
            openUploads.erase(queryValue(query, "uploadId"));
        } else if (method == "GET") {
            body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>b</Name><Prefix></Prefix>"
                   "<KeyCount>0</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>false</IsTruncated></ListBucketResult>";
        }
        std::string response = "HTTP/1.1 " + status + "\r\n" + extra;
        if (!body.empty()) response += "Content-Type: application/xml\r\n";
        // A HEAD that found its object already has the stored size as Content-Length in extra, and
        // a second one would contradict it. Other answers need the length so that the client can
        // find their end on a connection that stays open.
        if (method != "HEAD" || extra.empty()) response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        response += "\r\n" + body;
        c->send(response);
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0, the default, lets the system pick a free port.
    address.sin_port = htons(static_cast<uint16_t>(argc > 1 ? std::atoi(argv[1]) : 0));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 256) != 0) {
        std::perror("bench_upload_sink");
        return 1;
    }
    // Reads the address back, since the port is not known before bind when 0 was asked for.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Opened before the first connection is accepted, so the serving threads see a pointer that no
    // longer changes. It stays null, and tracing off, when the file cannot be opened.
    if (const char* path = std::getenv("SKIFF_SINK_TRACE")) trace = std::fopen(path, "w");
    std::printf("%d\n", ntohs(address.sin_port));
    // Output to a pipe is buffered, and this process does not exit by itself, so without the flush
    // a script waiting for the port would not get it.
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Detached because nothing joins it; serve owns the descriptor from here on and closes it.
        std::thread(serve, fd).detach();
    }
}
