/*
 * Stores result rows packed into large byte blocks and unpacks them on demand. append measures a
 * row, starts a new block when the current one lacks room, records the row's block and offset,
 * then writes each field as a varint of length + 1 followed by its bytes. decode walks the same
 * layout back into pointers into the block.
 */
#include "db/RowStore.h"

#include <cstring>

#include "db/Varint.h"

namespace orv::db {

void RowStore::clear() noexcept {
    blocks_.clear();
    blocks_.shrink_to_fit();
    rows_.clear();
    rows_.shrink_to_fit();
    used_ = capacity_ = 0;
}

void RowStore::append(const char* const* values, const unsigned long* lengths, std::size_t fields) {
    std::size_t need = 0;
    for (std::size_t i = 0; i < fields; ++i)
        need += values[i] ? varint::size(lengths[i] + 1) + lengths[i] : 1;
    // The need is measured first, so a row is never split across blocks and its Locator stays
    // valid.
    if (blocks_.empty() || need > capacity_ - used_) {
        // A row longer than a block gets a block of its own size.
        capacity_ = need > kBlockBytes ? need : kBlockBytes;
        blocks_.push_back(std::unique_ptr<char[]>(new char[capacity_]));
        used_ = 0;
    }
    rows_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(used_)});
    char* p = blocks_.back().get() + used_;
    for (std::size_t i = 0; i < fields; ++i) {
        if (!values[i]) {
            *p++ = 0;
            continue;
        }
        p = varint::put(p, lengths[i] + 1);
        if (lengths[i] > 0)
            std::memcpy(p, values[i], lengths[i]);
        p += lengths[i];
    }
    used_ += need;
}

void RowStore::decode(std::size_t row, std::size_t fields, const char** values, unsigned long* lengths) const noexcept {
    const Locator at = rows_[row];
    const char* p = blocks_[at.block].get() + at.offset;
    for (std::size_t i = 0; i < fields; ++i) {
        std::size_t n = 0;
        p = varint::get(p, n);
        values[i] = n == 0 ? nullptr : p;
        lengths[i] = n == 0 ? 0 : static_cast<unsigned long>(n - 1);
        if (n > 0)
            p += n - 1;
    }
}

}  // namespace orv::db
