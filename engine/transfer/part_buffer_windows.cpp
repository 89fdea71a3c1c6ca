#include "transfer/part_buffer.hpp"

#include <windows.h>

namespace skiff::transfer {

PartBuffer::PartBuffer(std::size_t size) : size_(size) {
    if (size_ == 0) return;
    data_ = static_cast<char*>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

PartBuffer::~PartBuffer() {
    if (data_) VirtualFree(data_, 0, MEM_RELEASE);
}

}  // namespace skiff::transfer
