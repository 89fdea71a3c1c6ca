// Trust roots added to the system's for one transport, from a PEM file named
// by AWS_CA_BUNDLE (a test's own certificate authority). With OpenSSL they are
// added to each TLS context curl sets up; with Schannel curl is given the file.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace skiff::s3 {

class ExtraRoots {
public:
    // An unreadable file adds nothing.
    explicit ExtraRoots(const std::string& path);
    ~ExtraRoots();
    ExtraRoots(const ExtraRoots&) = delete;
    ExtraRoots& operator=(const ExtraRoots&) = delete;

    // Sets up an easy handle to trust them; the roots must outlive the handle's requests.
    void apply(CURL* easy) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skiff::s3
