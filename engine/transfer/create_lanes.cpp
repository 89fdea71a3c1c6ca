#include "transfer/create_lanes.hpp"

#include <unordered_map>
#include <utility>

namespace skiff::transfer {

namespace {

// The lanes in use, each with the number of creates holding or awaiting it.
struct Lanes {
    std::mutex mutex;
    std::unordered_map<std::string, std::pair<std::shared_ptr<std::mutex>, int>> inUse;
};

Lanes& lanes() {
    static Lanes all;
    return all;
}

}  // namespace

CreateLane::CreateLane(std::string_view bucketName, std::string_view key) {
    // A NUL ends neither a bucket name nor, as sent, a key: the pair stays apart.
    name_.append(bucketName).push_back('\0');
    name_.append(key);
    {
        std::lock_guard lock(lanes().mutex);
        auto& [turn, users] = lanes().inUse[name_];
        if (!turn) turn = std::make_shared<std::mutex>();
        ++users;
        turn_ = turn;
    }
    turn_->lock();
}

CreateLane::~CreateLane() {
    turn_->unlock();
    std::lock_guard lock(lanes().mutex);
    const auto found = lanes().inUse.find(name_);
    if (found != lanes().inUse.end() && --found->second.second == 0) lanes().inUse.erase(found);
}

}  // namespace skiff::transfer
