/*
 * Builds a link without sending anything. The target is formed first, so a bad endpoint, bucket or
 * key is reported before a bad expiry and the endpoint can be read further down; then the sorted
 * query is signed and the signature appended. The host, path and query that are signed are the
 * same strings that go into the link, because one differing byte would make the signature useless.
 */
#include "s3/presign.hpp"

#include <fmt/format.h>

namespace skiff::s3 {

std::expected<std::string, Error> presignGetObject(const PresignRequest& r) {
    auto target = requestTarget(r.endpoint, r.bucket, r.key, r.addressing);
    if (!target) return std::unexpected(std::move(target.error()));
    // Both ends are allowed: 1 s and 604800 s pass, 0 s and 604801 s do not.
    if (r.expiresIn < std::chrono::seconds(1) || r.expiresIn > kMaxPresignExpiry)
        return std::unexpected(makeError(ErrorKind::ConstructionFailure,
                                         fmt::format("an expiry of {} s is outside 1 to {} s", r.expiresIn.count(),
                                                     kMaxPresignExpiry.count())));

    // One timestamp serves the scope, the query and the string to sign, whose dates must agree.
    const std::string date = sigv4::amzDate(r.signedAt);
    const std::string query = sigv4::canonicalQuery({
        {"X-Amz-Algorithm", "AWS4-HMAC-SHA256"},
        {"X-Amz-Credential", r.credentials.accessKeyId + '/' + sigv4::credentialScope(date, r.region, "s3")},
        {"X-Amz-Date", date},
        {"X-Amz-Expires", std::to_string(r.expiresIn.count())},
        {"X-Amz-SignedHeaders", "host"},
    });
    const HeaderList headers{{"host", target->host}};
    const sigv4::Request signable{"GET", target->path, query, &headers, "UNSIGNED-PAYLOAD", date, r.region, "s3"};
    // The signature comes last, after the sorted parameters it signs, as botocore and the AWS SDKs place it.
    return fmt::format("{}://{}{}?{}&X-Amz-Signature={}", r.endpoint->scheme, target->host, target->path, query,
                       sigv4::signature(signable, r.credentials));
}

}  // namespace skiff::s3
