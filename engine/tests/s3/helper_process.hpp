// A Python helper of the tests (the peers' launcher, the fault relay): it
// prints one line once it is ready and runs until its stdin closes, which
// happens when this object goes or the test process ends in any way.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace skiff::s3test {

class HelperProcess {
public:
    // Runs `python3 script args...` and waits for its first line.
    HelperProcess(const std::string& script, const std::vector<std::string>& args);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // "" when the helper could not be started or ended before it said anything.
    const std::string& firstLine() const { return firstLine_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string firstLine_;
};

}  // namespace skiff::s3test
