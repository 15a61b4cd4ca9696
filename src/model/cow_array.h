#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace tavrin {

// A fixed-size array whose copies share their storage until one of them writes. Storage is
// split into chunks: a copy costs a reference count, a write copies one chunk. Journals of
// tens of thousands of records are copied out of the poll engine after every request, so a
// whole copy each time would cost in proportion to the journal.
//
// Reading through a const object never copies; the non-const operator[] takes the chunk for
// writing, so read through a const reference where nothing is written.
template <typename T, size_t ChunkSize = 1024>
class CowArray {
public:
    using value_type = T;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const T& operator[](size_t i) const { return (*(*chunks_)[i / ChunkSize])[i % ChunkSize]; }
    T& operator[](size_t i) { return WritableChunk(i / ChunkSize)[i % ChunkSize]; }

    // n elements, every one equal to value, in storage of their own.
    void assign(size_t n, const T& value) {
        auto chunks = std::make_shared<Chunks>();
        chunks->reserve((n + ChunkSize - 1) / ChunkSize);
        for (size_t i = 0; i < n; i += ChunkSize) {
            auto chunk = std::make_shared<Chunk>();
            chunk->fill(value);
            chunks->push_back(std::move(chunk));
        }
        chunks_ = std::move(chunks);
        size_ = n;
    }

    // Drops this copy's hold on the storage.
    void Free() {
        chunks_.reset();
        size_ = 0;
    }

    bool operator==(const CowArray& other) const {
        if (size_ != other.size_) {
            return false;
        }
        for (size_t i = 0; i < size_; ++i) {
            if (!((*this)[i] == other[i])) {
                return false;
            }
        }
        return true;
    }

    // Chunks this copy refers to (for tests of sharing).
    size_t ChunkCount() const { return chunks_ ? chunks_->size() : 0; }
    bool SharesChunkWith(const CowArray& other, size_t i) const {
        return chunks_ && other.chunks_ &&
               (*chunks_)[i / ChunkSize] == (*other.chunks_)[i / ChunkSize];
    }

private:
    using Chunk = std::array<T, ChunkSize>;
    using Chunks = std::vector<std::shared_ptr<Chunk>>;

    Chunk& WritableChunk(size_t c) {
        if (chunks_.use_count() > 1) {
            chunks_ = std::make_shared<Chunks>(*chunks_);
        }
        std::shared_ptr<Chunk>& chunk = (*chunks_)[c];
        if (chunk.use_count() > 1) {
            chunk = std::make_shared<Chunk>(*chunk);
        }
        return *chunk;
    }

    std::shared_ptr<Chunks> chunks_;
    size_t size_ = 0;
};

}  // namespace tavrin
