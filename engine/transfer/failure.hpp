// Why an item did not go through: the text its error event carries, whether
// the cause may pass by itself (the service out of reach, slow or throttling,
// after every retry), and whether its multipart upload was kept, parts and
// journal record, so that it can be resumed.
#pragma once

#include <string>
#include <utility>

#include "s3/client.hpp"

namespace skiff::transfer {

struct Failure {
    Failure(std::string text, bool mayPass = false) : text(std::move(text)), mayPass(mayPass) {}  // NOLINT: implicit on purpose

    std::string text;
    bool mayPass = false;
    bool kept = false;
};

inline Failure failureOf(const s3::Error& error) { return Failure(std::string(error.text()), s3::isRetryable(error)); }

}  // namespace skiff::transfer
