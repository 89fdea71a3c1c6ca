// Schannel takes extra roots as a file of its own: curl checks the server's
// chain against that file when the system's store does not vouch for it.
#include "s3/extra_roots.hpp"

namespace skiff::s3 {

struct ExtraRoots::State {
    std::string path;
};

ExtraRoots::ExtraRoots(const std::string& path) : state_(std::make_unique<State>(State{path})) {}

ExtraRoots::~ExtraRoots() = default;

void ExtraRoots::apply(CURL* easy) const { curl_easy_setopt(easy, CURLOPT_CAINFO, state_->path.c_str()); }

}  // namespace skiff::s3
