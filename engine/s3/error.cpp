/*
 * Gives each error kind its fixed text and builds Error values; objectErrorText replaces the
 * kind's text when a service error means a missing object.
 */
#include "s3/error.hpp"

namespace skiff::s3 {

std::string_view errorText(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::ConstructionFailure: return "failed to construct request";
        case ErrorKind::TimeoutError: return "request has timed out";
        case ErrorKind::DispatchFailure: return "dispatch failure";
        case ErrorKind::ResponseError: return "response error";
        case ErrorKind::ServiceError: return "service error";
    }
    // Reached only by a value outside the enumerators.
    return "dispatch failure";
}

Error makeError(ErrorKind kind, std::string detail) {
    Error e;
    e.kind = kind;
    e.detail = std::move(detail);
    return e;
}

std::string objectErrorText(const Error& error) {
    // Either sign is enough, because an answer without a body, as to a HEAD, has a status but no
    // code.
    if (error.kind == ErrorKind::ServiceError && (error.status == 404 || error.code == "NoSuchKey"))
        return std::string(kObjectNotFound);
    return std::string(error.text());
}

}  // namespace skiff::s3
