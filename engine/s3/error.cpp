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
    return "dispatch failure";
}

Error makeError(ErrorKind kind, std::string detail) {
    Error e;
    e.kind = kind;
    e.detail = std::move(detail);
    return e;
}

}  // namespace skiff::s3
