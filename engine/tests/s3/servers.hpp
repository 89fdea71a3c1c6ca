// The loopback peers of the S3 server tests (moto with and without
// authentication, nginx with TLS, tinyproxy), started once per test run by
// servers.py and stopped when the run ends, however it ends.
#pragma once

#include <string>

namespace skiff::s3test {

struct Servers {
    std::string moto;  // authenticated; requests must be signed with the keys below
    std::string accessKey;
    std::string secretKey;
    std::string bucket;  // exists on both moto servers
    std::string openMoto;  // no authentication
    std::string browseBucket;  // on the open moto only, for tests that store thousands of keys
    std::string tls;       // https, nginx in front of the authenticated moto
    std::string keepAlive;  // http, the same nginx: unlike moto it keeps connections open
    std::string caBundle;  // the CA of the TLS certificate
    int proxyPort = 0;     // tinyproxy
    std::string proxyLog;
    std::string motoLog;  // request log of the authenticated moto
};

const Servers& servers();

// Runs bucket_contents.py: a JSON description of a bucket on one of the moto servers.
std::string inspectBucket(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey,
                          const std::string& bucket);

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);

}  // namespace skiff::s3test
