// The operations the pages call by name ("buckets.list", "history.put", ...):
// each one's arguments checked, then handed to its table.
#include "store/database.hpp"

#include <fmt/format.h>

namespace skiff::store {
namespace {

// Members that are missing or null leave the filter as HistoryFilter starts it, and arguments that
// are no object at all give that same default. Only a member of the wrong kind is an error;
// `operation` serves just to name the caller in that text.
std::expected<HistoryFilter, std::string> historyFilterArg(const Json& args, std::string_view operation) {
    HistoryFilter filter;
    if (!args.is_object()) return filter;
    if (auto tab = args.find("tab"); tab != args.end() && !tab->is_null()) {
        // A tab that is not text turns into an empty name, which matches none of the three, so 5
        // is refused with the same message as an unknown name like "done". The name "all" passes
        // both tests and leaves the tab at its default.
        const std::string name = tab->is_string() ? tab->get<std::string>() : std::string();
        if (name == "completed") filter.tab = HistoryFilter::Tab::Completed;
        else if (name == "failed") filter.tab = HistoryFilter::Tab::Failed;
        else if (name != "all")
            return std::unexpected(fmt::format("{}: \"tab\" is one of \"all\", \"completed\", \"failed\"", operation));
    }
    if (auto query = args.find("query"); query != args.end() && !query->is_null()) {
        if (!query->is_string()) return std::unexpected(fmt::format("{}: \"query\" must be text", operation));
        filter.query = query->get<std::string>();
    }
    return filter;
}

}  // namespace

// Compares the name with each operation in turn, exactly and with case, and returns from the first
// match. Arguments are checked before the table method is called, so a refused call changes
// nothing.
Outcome Database::run(std::string_view operation, const Json& args) {
    // integerMember answers nothing for arguments that are not an object, so no separate test is
    // needed: {"id": 3.0} gives 3, while "3" and 3.5 give the error.
    auto needId = [&]() -> std::expected<std::int64_t, std::string> {
        if (auto id = integerMember(args, "id")) return *id;
        return std::unexpected(fmt::format("{} needs an integer \"id\"", operation));
    };
    auto needRecord = [&]() -> std::expected<Json, std::string> {
        // The order matters: contains must hold before args["record"] is read, because operator[]
        // on a const Json may not be asked for a missing key. The caller gets its own copy, which
        // is why buckets.put may move from it.
        if (args.is_object() && args.contains("record") && args["record"].is_object()) return args["record"];
        return std::unexpected(fmt::format("{} needs an object \"record\"", operation));
    };

    if (operation == "buckets.list") return listBuckets();
    if (operation == "buckets.get") {
        auto id = needId();
        return id ? getBucket(*id) : std::unexpected(id.error());
    }
    if (operation == "buckets.put") {
        auto record = needRecord();
        return record ? putBucket(std::move(*record)) : std::unexpected(record.error());
    }
    if (operation == "buckets.delete") {
        auto id = needId();
        return id ? deleteBucket(*id) : std::unexpected(id.error());
    }
    if (operation == "history.put") {
        auto record = needRecord();
        if (!record) return std::unexpected(record.error());
        // value() throws on anything but an object; needRecord has already proved that args is
        // one. A missing source and an explicit null both arrive as null.
        const Json source = args.value("source", Json());
        if (!source.is_null() && !source.is_object())
            return std::unexpected(std::string("history.put: \"source\" must be an object"));
        return putHistory(*record, HistoryWrite::Replace, source);
    }
    if (operation == "history.putMany") {
        // Only the array itself is checked here; its elements reach putHistories as they came.
        if (!args.is_object() || !args.contains("entries") || !args["entries"].is_array())
            return std::unexpected(std::string("history.putMany needs an array \"entries\""));
        return putHistories(args["entries"]);
    }
    // Both operations read the filter through the same function, so a count and a page asked with
    // the same tab and query cover the same choice. The count returns before skip and take are
    // looked at and does not need them.
    if (operation == "history.count" || operation == "history.page") {
        auto filter = historyFilterArg(args, operation);
        if (!filter) return std::unexpected(filter.error());
        if (operation == "history.count") return countHistory(*filter);
        const auto skip = integerMember(args, "skip");
        const auto take = integerMember(args, "take");
        // The empty optionals are ruled out before either is dereferenced. A take of 0 passes, -1
        // does not, and no upper limit is set here.
        if (!skip || !take || *skip < 0 || *take < 0)
            return std::unexpected(std::string("history.page needs whole numbers \"skip\" and \"take\", 0 or more"));
        return historyPage(*skip, *take, *filter);
    }
    if (operation == "history.delete" || operation == "history.source") {
        if (!args.is_object() || !args.contains("fileId") || !args["fileId"].is_string())
            return std::unexpected(fmt::format("{} needs a text \"fileId\"", operation));
        const std::string fileId = args["fileId"].get<std::string>();
        // Only two names enter this branch, so whatever is not history.delete is history.source.
        return operation == "history.delete" ? deleteHistory(fileId) : historySource(fileId);
    }
    if (operation == "history.clear") return clearHistory();
    if (operation == "uploads.list") return listUploads();
    if (operation == "uploads.delete") {
        if (!args.is_object() || !args.contains("fileId") || !args["fileId"].is_string())
            return std::unexpected(std::string("uploads.delete needs a text \"fileId\""));
        return endUpload(args["fileId"].get<std::string>());
    }
    if (operation == "settings.get") return getSettings();
    if (operation == "settings.put") {
        auto record = needRecord();
        return record ? putSettings(*record) : std::unexpected(record.error());
    }
    return std::unexpected(fmt::format("store operation {} not found", operation));
}

}  // namespace skiff::store
