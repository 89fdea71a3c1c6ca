/*
 * Computes signatures in a fixed chain: the request is put in canonical form, its hash goes into
 * the string to sign, and that is signed with a key derived from the secret. signature() and
 * authorization() share canonical() and signatureOf(), so links and headers are signed by the same
 * steps, and nothing is kept between calls. Callers must encode the path and run the parameters
 * through canonicalQuery() before they fill a Request, because both are signed as they stand.
 */
#include "s3/sigv4.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "runtime/crypto.hpp"

namespace skiff::s3::sigv4 {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes two characters for each byte, high half first: 0x0a gives "0a", so leading zeros stay and
// a 32-byte digest makes 64 characters.
std::string toHex(const unsigned char* data, std::size_t size) {
    std::string out(size * 2, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kHex[data[i] >> 4];
        out[2 * i + 1] = kHex[data[i] & 0x0f];
    }
    return out;
}

using Digest = runtime::crypto::Sha256;
using runtime::crypto::hmacSha256;

// The view points into the digest and is valid only as long as the digest lives unchanged.
std::string_view asView(const Digest& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// Spelled out as ASCII ranges because isalnum depends on the locale, and the encoding must not.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Header values are signed trimmed, with runs of spaces folded into one.
std::string canonicalValue(std::string_view value) {
    std::string out;
    bool space = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            // A space is only noted here and written before the next visible character, so one at
            // the end never gets out, and one at the start is dropped while out is empty. "  a \t
            // b " gives "a b".
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct Canonical {
    std::string request;
    std::string signedHeaders;
};

Canonical canonical(const Request& r) {
    HeaderList headers;
    for (const auto& [name, value] : *r.headers) headers.emplace_back(lower(name), canonicalValue(value));
    // Names are already lower-case, so "Host" and "host" sort together. The sort must be stable:
    // values of a repeated name are joined in the order they were given.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    Canonical out;
    std::string block;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // Repeated names are signed once, their values joined by commas.
        if (i > 0 && headers[i].first == headers[i - 1].first) {
            // Overwrites the line break that ended the previous value: "a:1\n" followed by a
            // second value 2 becomes "a:1,2\n".
            block.back() = ',';
            block += headers[i].second + '\n';
            continue;
        }
        block += headers[i].first + ':' + headers[i].second + '\n';
        if (!out.signedHeaders.empty()) out.signedHeaders += ';';
        out.signedHeaders += headers[i].first;
    }
    // The block ends in its own line break and the format adds another, which makes the empty line
    // the canonical form needs before the signed names.
    out.request = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", r.method, r.path.empty() ? "/" : r.path, r.query,
                              block, out.signedHeaders, r.payloadHash);
    return out;
}

// Both signing forms, header and query, end in the same string to sign and key chain.
std::string signatureOf(const Request& r, std::string_view canonicalRequest, const Credentials& credentials) {
    const std::string_view date = r.amzDate.substr(0, 8);
    const std::string toSign = fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", r.amzDate,
                                           credentialScope(r.amzDate, r.region, r.service), sha256Hex(canonicalRequest));

    // Each result is the key of the next step, as raw bytes and not as hex, so the order of date,
    // region and service matters. The final key is good for one day, region and service only.
    Digest key = hmacSha256("AWS4" + credentials.secretAccessKey, date);
    key = hmacSha256(asView(key), r.region);
    key = hmacSha256(asView(key), r.service);
    key = hmacSha256(asView(key), "aws4_request");
    const Digest mac = hmacSha256(asView(key), toSign);
    return toHex(mac.data(), mac.size());
}

}  // namespace

std::string uriEncode(std::string_view text, bool keepSlash) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (unreserved(c) || (keepSlash && c == '/')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // Upper-case digits, unlike those of toHex(), as the signature rules ask: a space
            // becomes %20, and the byte 0xC3 becomes %C3.
            out.push_back("0123456789ABCDEF"[c >> 4]);
            out.push_back("0123456789ABCDEF"[c & 0x0f]);
        }
    }
    return out;
}

std::string sha256Hex(std::string_view data) {
    const Digest digest = runtime::crypto::sha256(data);
    return toHex(digest.data(), digest.size());
}

std::string canonicalQuery(const QueryParams& query) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(query.size());
    for (const auto& [name, value] : query) encoded.emplace_back(uriEncode(name, false), uriEncode(value, false));
    // Sorted after encoding, because the two orders differ: "é" sorts after "a" as raw bytes, but
    // as "%C3%A9" before it. Equal names are ordered by value.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        if (!out.empty()) out += '&';
        // The equals sign stays even when the value is empty, as in "acl=".
        out += name + '=' + value;
    }
    return out;
}

std::string amzDate(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds towards the past, so even a time before 1970 leaves a time of day that is not
    // negative.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

std::string canonicalRequest(const Request& request) { return canonical(request).request; }

std::string credentialScope(std::string_view amzDate, std::string_view region, std::string_view service) {
    return fmt::format("{}/{}/{}/aws4_request", amzDate.substr(0, 8), region, service);
}

std::string signature(const Request& r, const Credentials& credentials) {
    return signatureOf(r, canonical(r).request, credentials);
}

std::string authorization(const Request& r, const Credentials& credentials) {
    // Kept whole, because the header needs the list of signed names as well as the request.
    const Canonical c = canonical(r);
    return fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                       credentials.accessKeyId, credentialScope(r.amzDate, r.region, r.service), c.signedHeaders,
                       signatureOf(r, c.request, credentials));
}

}  // namespace skiff::s3::sigv4
