// The text a link is printed as on the command line, made the way the pages
// make it for the clipboard: the bucket's public URL and the key with every
// path segment percent-encoded, written as a bare URL or as a Markdown, HTML,
// BBCode or custom snippet.
#pragma once

#include <string>
#include <string_view>

namespace skiff::cli {

// Each "/"-separated segment percent-encoded from its UTF-8 bytes; only
// A-Z a-z 0-9 - . _ ~ stay, and "." and ".." segments are encoded whole.
std::string encodeObjectKey(std::string_view key);

// The public URL as stored by the bucket dialog, in its normal form: https://
// added when no scheme was typed, trailing slashes removed. Empty when the
// bucket has none or holds something that is not a plain http(s) address.
std::string normalPublicUrl(std::string_view stored);

// "url", "markdown", "html", "bbcode" or "custom" (with `templateText`); any
// other format is written as the bare URL.
std::string formatLink(std::string_view format, const std::string& url, const std::string& key,
                       std::string_view templateText);

}  // namespace skiff::cli
