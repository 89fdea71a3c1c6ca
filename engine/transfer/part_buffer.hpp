// The bytes of one request body. Mapped straight from the system (mmap,
// VirtualAlloc) and given back when released: from the heap, buffers of
// several MiB freed on one thread and taken on another pile up in the
// allocator's per-thread arenas.
#pragma once

#include <cstddef>

namespace skiff::transfer {

class PartBuffer {
public:
    explicit PartBuffer(std::size_t size);
    ~PartBuffer();
    PartBuffer(const PartBuffer&) = delete;
    PartBuffer& operator=(const PartBuffer&) = delete;

    // False when the memory could not be had.
    bool ok() const { return data_ || size_ == 0; }
    char* data() { return data_; }
    std::size_t size() const { return size_; }
    // Maps the first `bytes` in one call, where the system can, rather than
    // page by page as they are first written: a body is written whole at
    // once, and a fault for every page of a fresh buffer costs more than
    // the copy into it.
    void prefault(std::size_t bytes);

private:
    std::size_t size_;
    char* data_ = nullptr;
};

}  // namespace skiff::transfer
