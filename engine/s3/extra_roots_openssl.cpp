/*
 * Loads extra certificates once, in the constructor, and hands them to OpenSSL through a curl
 * callback that runs for each new TLS context.
 */
#include "s3/extra_roots.hpp"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <vector>

namespace skiff::s3 {

struct ExtraRoots::State {
    std::vector<X509*> roots;
    ~State() {
        for (X509* cert : roots) X509_free(cert);
    }

    // Runs when curl sets up a TLS context, after the system roots are loaded.
    static CURLcode addTo(CURL*, void* sslContext, void* user) {
        auto& self = *static_cast<const State*>(user);
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
        // The store takes its own reference to the certificate, so State still owns and frees its
        // own.
        for (X509* cert : self.roots) X509_STORE_add_cert(store, cert);
        return CURLE_OK;
    }
};

// Reading stops at the end of the file or at the first certificate that does not parse; those read
// before it are kept.
ExtraRoots::ExtraRoots(const std::string& path) : state_(std::make_unique<State>()) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) state_->roots.push_back(cert);
    std::fclose(file);
}

ExtraRoots::~ExtraRoots() = default;

void ExtraRoots::apply(CURL* easy) const {
    if (state_->roots.empty()) return;
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &State::addTo);
    // curl keeps this bare pointer and passes it to addTo as user.
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, state_.get());
}

}  // namespace skiff::s3
