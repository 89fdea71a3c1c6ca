#include "transfer/part_buffer.hpp"

#include <windows.h>

namespace skiff::transfer {

PartBuffer::PartBuffer(std::size_t size) : size_(size) {
    if (size_ == 0) return;
    data_ = static_cast<char*>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// Committed pages are cheap to touch on Windows; nothing to do ahead.
void PartBuffer::prefault(std::size_t) {}

PartBuffer::~PartBuffer() {
    if (data_) VirtualFree(data_, 0, MEM_RELEASE);
}

}  // namespace skiff::transfer
