// How an S3 request can fail. Every failure is one of five kinds, each with a
// fixed one-line text that reaches the user unchanged; the rest of the error
// is detail for logs and for deciding whether to retry.
#pragma once

#include <string>
#include <string_view>

namespace skiff::s3 {

enum class ErrorKind {
    ConstructionFailure,  // the request cannot be built
    TimeoutError,         // the request timed out
    DispatchFailure,      // the request could not be sent or got no response
    ResponseError,        // a response arrived that cannot be read
    ServiceError,         // the service answered with an error
};

// The user-facing text of a kind.
std::string_view errorText(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::DispatchFailure;
    std::string detail;      // what went wrong, for logs
    long status = 0;         // HTTP status of a service error
    std::string code;        // the service's error code, when it sent one
    bool cancelled = false;  // stopped through a CancelToken

    std::string_view text() const { return errorText(kind); }
};

// An error of that kind with its detail; no status or service code.
Error makeError(ErrorKind kind, std::string detail);

// What a request that names one stored object fails with: this text when the
// service has no object under the key, else the kind's text.
inline constexpr std::string_view kObjectNotFound = "the object does not exist";
std::string objectErrorText(const Error& error);

}  // namespace skiff::s3
