/*
 * Builds an object key by walking a template once, copying literal text and replacing each braced
 * placeholder with its value. One unknown placeholder or unpaired brace rejects the whole
 * template, and captureKey then runs the built-in one through the same code. The moment, the bytes
 * and the extension are passed in, so apart from {uuid} and {random:N} the same input gives the
 * same key.
 */
#include "cli/capture_name.hpp"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

#include <optional>

namespace skiff::cli {
namespace {

std::string padded(qint64 value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')).toStdString(); }

// Hex digest, cut to the first `count` digits when a count is given: "md5:8" keeps 8 of the 32.
// The count must have passed countFits, since stoul throws on text that is not a number.
std::string hashOf(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm, const std::string& count, int most) {
    const std::string hex = QCryptographicHash::hash(bytes, algorithm).toHex().toStdString();
    if (count.empty()) return hex;
    return hex.substr(0, std::min<std::size_t>(std::stoul(count), most));
}

// Accepts 1 to `most` without a leading zero, so "8" fits but "0", "08" and "100" do not. The
// limit of two characters also keeps stoi from overflowing.
bool countFits(const std::string& count, int most) {
    if (count.empty() || count.size() > 2 || count[0] == '0') return false;
    for (char c : count)
        if (c < '0' || c > '9') return false;
    return std::stoi(count) <= most;
}

// The value of one placeholder (without its braces); nullopt when it is none.
std::optional<std::string> valueOf(const std::string& inner, const QDateTime& at, const QByteArray& bytes,
                                   const std::string& extension) {
    const QDate date = at.date();
    const QTime time = at.time();
    if (inner == "year") return padded(date.year(), 4);
    if (inner == "month") return padded(date.month(), 2);
    if (inner == "day") return padded(date.day(), 2);
    if (inner == "hour") return padded(time.hour(), 2);
    if (inner == "minute") return padded(time.minute(), 2);
    if (inner == "second") return padded(time.second(), 2);
    if (inner == "millisecond") return padded(time.msec(), 3);
    if (inner == "timestamp") return std::to_string(at.toMSecsSinceEpoch());
    if (inner == "dir") return "";
    if (inner == "name") return "capture";
    if (inner == "ext") return extension;
    if (inner == "uuid") return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::size_t colon = inner.find(':');
    const std::string name = inner.substr(0, colon);
    const std::string count = colon == std::string::npos ? "" : inner.substr(colon + 1);
    if (name == "md5" && (count.empty() || countFits(count, 32))) return hashOf(bytes, QCryptographicHash::Md5, count, 32);
    if (name == "sha256" && (count.empty() || countFits(count, 64)))
        return hashOf(bytes, QCryptographicHash::Sha256, count, 64);
    // Unlike the hashes, random has no form without a count, so a bare {random} makes the template
    // unreadable.
    if (name == "random" && countFits(count, 64)) {
        static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string out;
        for (int i = 0; i < std::stoi(count); ++i) out += kAlphabet[QRandomGenerator::system()->bounded(36)];
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> applied(const std::string& text, const QDateTime& at, const QByteArray& bytes,
                                   const std::string& extension) {
    std::string out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t open = text.find('{', from);
        const std::size_t close = text.find('}', from);
        if (close < open) return std::nullopt;  // a "}" before any "{"
        // Neither brace is left, as both searches gave npos and so passed the test above: the rest
        // is literal.
        if (open == std::string::npos) {
            out += text.substr(from);
            break;
        }
        std::string literal = text.substr(from, open - from);
        const std::string inner = text.substr(open + 1, close - open - 1);
        const std::optional<std::string> value = valueOf(inner, at, bytes, extension);
        // An unclosed "{" is refused here; until then `inner` merely holds the rest of the text.
        if (close == std::string::npos || !value) return std::nullopt;
        // A "." right before an empty {ext} goes with it.
        if (inner == "ext" && value->empty() && literal.ends_with('.')) literal.pop_back();
        out += literal + *value;
        from = close + 1;
    }
    return out;
}

}  // namespace

std::string captureKey(const std::string& templateText, const QDateTime& at, const QByteArray& bytes,
                       const std::string& extension) {
    // A template that reads but comes out empty, such as "{dir}", also falls through to the
    // default, so the key is never empty.
    if (!templateText.empty())
        if (auto key = applied(templateText, at, bytes, extension); key && !key->empty()) return *key;
    return *applied(kDefaultCaptureTemplate, at, bytes, extension);
}

}  // namespace skiff::cli
