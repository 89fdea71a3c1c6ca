// Call arguments that came in pieces, kept by call id until the call that
// takes them. The pages send long arguments this way so that no message is
// large enough to hold the main thread (which also draws the window) for long.
#pragma once

#include <QString>

#include <string>
#include <unordered_map>

namespace skiff::shell {

class StagedArguments {
public:
    void append(int callId, const QString& piece) { staged_[callId] += piece.toStdString(); }

    // Everything staged for the call, forgotten here; empty when nothing was.
    std::string take(int callId) {
        auto node = staged_.extract(callId);
        return node.empty() ? std::string() : std::move(node.mapped());
    }

private:
    std::unordered_map<int, std::string> staged_;
};

}  // namespace skiff::shell
