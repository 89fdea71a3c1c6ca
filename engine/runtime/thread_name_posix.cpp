#include "runtime/thread_name.hpp"

#include <pthread.h>

namespace skiff::runtime {

void nameThisThread(const std::string& name) {
    // Linux limits thread names to 15 characters.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace skiff::runtime
