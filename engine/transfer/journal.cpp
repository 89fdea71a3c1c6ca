/*
 * Supplies the journal of callers that keep no records: one stateless object for the whole
 * process, whose writes do nothing.
 */
#include "transfer/journal.hpp"

namespace skiff::transfer {

namespace {

class NoJournal final : public UploadJournal {
public:
    void intended(const JournalRecord&) noexcept override {}
    void started(const JournalRecord&) noexcept override {}
    void partDone(const std::string&, int, const std::string&) noexcept override {}
    void ended(const std::string&) noexcept override {}
    void toDiscard(const JournalRecord&) noexcept override {}
    // An empty set, not nullopt, which would say that the records could not be read.
    std::optional<std::set<std::string>> uploadIdsFor(const std::string&) noexcept override {
        return std::set<std::string>{};
    }
    bool keepsRecords() const noexcept override { return false; }
};

}  // namespace

UploadJournal& noJournal() {
    static NoJournal journal;
    return journal;
}

}  // namespace skiff::transfer
