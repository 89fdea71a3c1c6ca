/*
 * Turns a form body that arrives in pieces of any size into open, write and close calls for its
 * file parts. Bytes gather in pending_, and feed runs step until a stage needs more of them. The
 * stages go from Preamble through AfterDelimiter and Headers to Data, then back to AfterDelimiter
 * for a further part or on to Done. The first error is kept and answers every later feed and
 * finish. finish has to be called after the last piece, as only it notices a body that was cut
 * short.
 */
#include "server/form_data.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <optional>

namespace skiff::server {
namespace {

// A parameter of a header value such as `form-data; name="f"; filename="a b.png"`.
QByteArray parameter(const QByteArray& value, const char* name) {
    // The name must follow the start or a semicolon, so asking for `name` does not find the end of
    // `filename`.
    const QRegularExpression pattern(
        QStringLiteral(R"re((?:^|;)\s*%1\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]*)))re").arg(QLatin1String(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(value));
    if (!match.hasMatch()) return {};
    // Group 1 took no part in the match, so the value was unquoted. A quoted empty value has a
    // start and goes on below.
    if (match.capturedStart(1) < 0) return match.captured(2).toUtf8();
    QByteArray text = match.captured(1).toUtf8();
    return text.replace("\\\"", "\"").replace("\\\\", "\\");
}

// Tells `filename=""` from no file name at all; parameter gives an empty result for both.
bool hasParameter(const QByteArray& value, const char* name) {
    return QRegularExpression(QStringLiteral(R"((?:^|;)\s*%1\s*=)").arg(QLatin1String(name)),
                              QRegularExpression::CaseInsensitiveOption)
        .match(QString::fromUtf8(value))
        .hasMatch();
}

}  // namespace

QByteArray formBoundary(const QByteArray& contentType) {
    const qsizetype start = contentType.indexOf(';');
    // The media type is cut off with its semicolon, which lets the first parameter match at the
    // start of the text.
    return start < 0 ? QByteArray() : parameter(contentType.mid(start + 1), "boundary");
}

FormReader::FormReader(const QByteArray& boundary, FormFiles& files)
    : files_(files), delimiter_("--" + boundary), separator_("\r\n--" + boundary) {
    // RFC 2046 allows a boundary 1 to 70 characters. A constructor has no result to return, so the
    // error waits for the first feed or finish.
    if (boundary.isEmpty() || boundary.size() > 70) {
        stage_ = Stage::Failed;
        error_ = Error{Fault::Malformed, QStringLiteral("no valid boundary")};
    }
}

std::expected<void, FormReader::Error> FormReader::feed(QByteArrayView bytes) {
    if (error_) return std::unexpected(*error_);
    // Whatever follows the closing delimiter is ignored.
    if (stage_ == Stage::Done) return {};
    pending_.append(bytes);
    bool progressed = true;
    // One piece may hold several small parts, so stepping goes on while a step changes the stage.
    while (progressed && stage_ != Stage::Done) {
        progressed = false;
        if (auto stepped = step(progressed); !stepped) return stepped;
    }
    return {};
}

std::expected<void, FormReader::Error> FormReader::finish() {
    if (error_) return std::unexpected(*error_);
    switch (stage_) {
        case Stage::Done: return {};
        case Stage::Preamble: return fail(Fault::Malformed, QStringLiteral("the boundary is not in the body"));
        case Stage::AfterDelimiter: return fail(Fault::Malformed, QStringLiteral("a part is cut off"));
        case Stage::Headers: return fail(Fault::Malformed, QStringLiteral("a part has no end of headers"));
        case Stage::Data:
        case Stage::Failed: break;
    }
    return fail(Fault::Malformed, QStringLiteral("a part has no closing boundary"));
}

std::expected<void, FormReader::Error> FormReader::step(bool& progressed) {
    const auto enter = [&](Stage stage, qsizetype consumed) -> std::expected<void, Error> {
        pending_.remove(0, consumed);
        stage_ = stage;
        // The count belonged to the old stage's search and to bytes now removed.
        searched_ = 0;
        progressed = true;
        return {};
    };
    // A head that arrives in small pieces is searched once, not again with every piece.
    const auto find = [this](const char* what) {
        // Steps back by one byte less than the text sought, which may lie across two pieces. With
        // 100 bytes searched for a 4-byte text, the search resumes at 97.
        const qsizetype from = std::max<qsizetype>(0, searched_ - qsizetype(std::strlen(what)) + 1);
        const qsizetype at = pending_.indexOf(what, from);
        if (at < 0) searched_ = pending_.size();
        return at;
    };
    const auto waitOrTooLong = [this]() -> std::expected<void, Error> {
        if (pending_.size() <= kMaxPartHead) return {};
        return fail(Fault::Malformed, QStringLiteral("a part's headers are over %1 KiB").arg(kMaxPartHead / 1024));
    };
    // What may still be the start of a delimiter stays; the rest is placed.
    const auto keepTail = [this](qsizetype keep) { return std::max<qsizetype>(0, pending_.size() - keep); };
    switch (stage_) {
        case Stage::Preamble: {
            if (atStart_) {
                // Too short to decide, but still a beginning of the delimiter: for `--XY`, the
                // bytes `--X` wait. From the first mismatch on, the delimiter counts only after a
                // line break.
                if (pending_.size() < delimiter_.size() && delimiter_.startsWith(pending_)) return {};
                atStart_ = false;
                if (pending_.startsWith(delimiter_)) return enter(Stage::AfterDelimiter, delimiter_.size());
            }
            const qsizetype at = pending_.indexOf(separator_);
            if (at >= 0) return enter(Stage::AfterDelimiter, at + separator_.size());
            pending_.remove(0, keepTail(separator_.size() - 1));
            return {};
        }
        case Stage::AfterDelimiter: {
            // Two bytes are needed to tell the closing `--` from the end of the line.
            if (pending_.size() < 2) return {};
            if (pending_.startsWith("--")) return enter(Stage::Done, pending_.size());
            const qsizetype lineEnd = find("\r\n");
            if (lineEnd < 0) return waitOrTooLong();
            // The line break stays: a part without headers ends its head right there.
            return enter(Stage::Headers, lineEnd);
        }
        case Stage::Headers: {
            const qsizetype end = find("\r\n\r\n");
            if (end < 0) return waitOrTooLong();
            // Skips the delimiter line's own break. In a part without headers the blank line is
            // found at 0, and max turns the length of -2 into 0.
            const QByteArray headers = pending_.mid(2, std::max<qsizetype>(0, end - 2));
            // The stage changes before beginPart runs; afterwards, it would overwrite the Failed
            // that beginPart may set.
            enter(Stage::Data, end + 4);
            return beginPart(headers);
        }
        case Stage::Data: {
            const qsizetype at = pending_.indexOf(separator_);
            // Without a separator, all but its length less one can be placed. For boundary `XY`
            // the separator has 6 bytes, so 1000 pending bytes give 995 to place and 5 to keep. A
            // plain field's bytes are dropped in the same way.
            const qsizetype placed = at >= 0 ? at : keepTail(separator_.size() - 1);
            if (inFile_ && placed > 0)
                if (auto written = stored(files_.write(QByteArrayView(pending_).first(placed))); !written) return written;
            if (at < 0) {
                pending_.remove(0, placed);
                return {};
            }
            if (inFile_) {
                inFile_ = false;
                if (auto closed = stored(files_.close()); !closed) return closed;
            }
            return enter(Stage::AfterDelimiter, at + separator_.size());
        }
        case Stage::Done:
        case Stage::Failed: break;
    }
    return {};
}

// Lines are split at the line feed and trimmed of the carriage return. If the disposition is
// repeated, the last one counts.
std::expected<void, FormReader::Error> FormReader::beginPart(const QByteArray& headers) {
    QByteArray disposition;
    for (const QByteArray& line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("content-disposition", Qt::CaseInsensitive) == 0)
            disposition = line.mid(colon + 1).trimmed();
    }
    if (!disposition.toLower().startsWith("form-data")) return fail(Fault::Malformed, QStringLiteral("a part is not form-data"));
    // inFile_ stays false here, so Data reads past this value without calling files_.
    if (!hasParameter(disposition, "filename")) return {};
    inFile_ = true;
    return stored(files_.open(QString::fromUtf8(parameter(disposition, "name")),
                              QString::fromUtf8(parameter(disposition, "filename"))));
}

// Ends the reading for good. A file still open at this point gets no close call from the reader.
std::expected<void, FormReader::Error> FormReader::fail(Fault fault, const QString& text) {
    stage_ = Stage::Failed;
    error_ = Error{fault, text};
    pending_.clear();
    return std::unexpected(*error_);
}

std::expected<void, FormReader::Error> FormReader::stored(std::expected<void, QString> result) {
    if (!result) return fail(Fault::NotStored, result.error());
    return {};
}

}  // namespace skiff::server
