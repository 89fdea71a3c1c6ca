// Creates of multipart uploads for one object key of one bucket go one at a
// time in this process. When a create is not answered, what it may have
// opened is told from the uploads of this process's other items of the same
// key by time: theirs were created, and registered, before its lane was free.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace skiff::transfer {

class CreateLane {
public:
    // Waits until no other create for the key is under way in this process.
    CreateLane(std::string_view bucketName, std::string_view key);
    ~CreateLane();
    CreateLane(const CreateLane&) = delete;
    CreateLane& operator=(const CreateLane&) = delete;

private:
    std::string name_;
    std::shared_ptr<std::mutex> turn_;
};

}  // namespace skiff::transfer
