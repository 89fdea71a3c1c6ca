#include "transfer/part_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>

namespace skiff::transfer {

PartBuffer::PartBuffer(std::size_t size) : size_(size) {
    if (size_ == 0) return;
    void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) data_ = static_cast<char*>(mapped);
}

void PartBuffer::prefault(std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Advice only: a kernel older than 5.14 refuses it, and the pages then fault in as written.
    if (data_ && bytes > 0) ::madvise(data_, std::min(bytes, size_), MADV_POPULATE_WRITE);
#endif
}

PartBuffer::~PartBuffer() {
    if (data_) ::munmap(data_, size_);
}

}  // namespace skiff::transfer
