#include "transfer/part_buffer.hpp"

#include <sys/mman.h>

namespace skiff::transfer {

PartBuffer::PartBuffer(std::size_t size) : size_(size) {
    if (size_ == 0) return;
    void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) data_ = static_cast<char*>(mapped);
}

PartBuffer::~PartBuffer() {
    if (data_) ::munmap(data_, size_);
}

}  // namespace skiff::transfer
