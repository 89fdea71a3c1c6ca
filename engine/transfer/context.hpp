// What an engine task is given by its caller: the runtime it may start tasks
// on, the sink through which it emits events to the pages, and the journal
// that keeps multipart uploads across a restart.
#pragma once

#include <string_view>

#include "contract/wire.hpp"
#include "runtime/runtime.hpp"
#include "transfer/journal.hpp"

namespace skiff::transfer {

// Sends an event to every page. Implementations must accept calls from any
// thread, return at once, and keep the order of one thread's events.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void publish(std::string_view event, const contract::Json& payload) noexcept = 0;
};

struct Context {
    runtime::Runtime& runtime;
    EventSink& events;
    UploadJournal& journal = noJournal();
};

}  // namespace skiff::transfer
