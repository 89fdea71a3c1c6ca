// Engine events for `skiff upload`, handed to the main thread in the order
// they were sent: only upload progress, which is all the run follows.
#pragma once

#include <functional>
#include <string_view>

#include "contract/wire.hpp"
#include "transfer/context.hpp"

namespace skiff::cli {

class MainThreadEvents final : public transfer::EventSink {
public:
    explicit MainThreadEvents(std::function<void(const contract::Json&)> onProgress);

    void publish(std::string_view event, const contract::Json& payload) noexcept override;

private:
    std::function<void(const contract::Json&)> onProgress_;
};

}  // namespace skiff::cli
