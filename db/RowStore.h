#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv::db {

// The rows of a result read whole, kept compactly: per field a length prefix (0 for NULL) and its
// bytes, rows packed into blocks of 1 MB that are never moved. A load reads 100,000 products at
// once; the client library's own copy of such a result takes about twice the bytes of its text
// (a pointer and a terminator per field, an allocation per row) and is what set the peak memory
// of a load.
class RowStore {
public:
    void clear() noexcept;
    // Appends one row; a null value is NULL.
    void append(const char* const* values, const unsigned long* lengths, std::size_t fields);
    std::size_t size() const noexcept { return rows_.size(); }
    // Row `row` as the client library gives a row: a pointer per field (null for NULL) and its length.
    void decode(std::size_t row, std::size_t fields, const char** values, unsigned long* lengths) const noexcept;

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    struct Locator {
        std::uint32_t block;
        std::uint32_t offset;
    };

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;      // bytes used in the last block
    std::size_t capacity_ = 0;  // bytes of the last block
    std::vector<Locator> rows_;
};

}  // namespace orv::db
