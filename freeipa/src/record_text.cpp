/*
 * Keeps the texts of decoded records in reference-counted arenas, and gives a text member a heap
 * block of its own when it has to outlive its record. A text block is a 32-bit length followed by
 * the bytes, wherever it lies; kOwned in bits_ marks a block the member must free itself. A
 * record's storage holds one reference on its arena, and a newer arena holds references on the
 * ones it replaced, so texts borrowed from an earlier decode stay readable.
 */
#include "freeipa/record_text.h"

#include <algorithm>
#include <new>

#include "short_copy.h"

namespace freeipa {
namespace detail {

struct TextArena::Chunk {
  Chunk* next;
};

namespace {

constexpr size_t kAlign = 8;
// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, and 16 stays 16.
constexpr size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

TextArena* TextArena::New(size_t first_chunk) {
  // The first chunk follows the arena in one allocation: a reply that fits
  // costs one.
  const size_t head = RoundUp(sizeof(TextArena));
  const size_t size = RoundUp(std::max<size_t>(first_chunk, 256));
  char* raw = static_cast<char*>(::operator new(head + size));
  TextArena* a = new (raw) TextArena;
  a->next_ = raw + head;
  a->end_ = a->next_ + size;
  // The next chunk is twice the first: a request for 100 bytes gets 256 here, then a chunk of 512.
  a->chunk_size_ = size * 2;
  return a;
}

TextArena::~TextArena() {
  // The first chunk is not on this list: it shares the arena's allocation and goes when Release
  // frees that.
  for (Chunk* c = chunks_; c;) {
    Chunk* next = c->next;
    ::operator delete(c);
    c = next;
  }
  for (TextArena* a : older_) a->Release();
}

void* TextArena::Allocate(size_t n) {
  n = RoundUp(n);
  // What is left of the current chunk is given up. With chunk_size_ 512, a request for 5000 bytes
  // gets a chunk of 5000 and sets the next size to 10000.
  if (static_cast<size_t>(end_ - next_) < n) {
    // Each chunk at least doubles, so a reply costs a handful of them.
    size_t size = std::max(chunk_size_, n);
    chunk_size_ = size * 2;
    char* raw = static_cast<char*>(::operator new(RoundUp(sizeof(Chunk)) + size));
    Chunk* c = reinterpret_cast<Chunk*>(raw);
    c->next = chunks_;
    chunks_ = c;
    next_ = raw + RoundUp(sizeof(Chunk));
    end_ = next_ + size;
  }
  void* p = next_;
  next_ += n;
  return p;
}

void TextArena::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // The arena was built by placement new in raw memory, so it is destroyed and freed in two
    // steps.
    this->~TextArena();
    ::operator delete(static_cast<void*>(this));
  }
}

void TextArena::Chain(TextArena* older) {
  older->Hold();
  older_.push_back(older);
}

void RecordStorage::Adopt(TextArena* arena) {
  // Chaining an arena to itself would make a reference cycle that never reaches zero.
  if (arena == arena_) return;
  arena->Hold();
  // Chain takes its reference before this one is dropped; the other way round the old arena could
  // be freed in between.
  if (arena_) arena->Chain(arena_), arena_->Release();
  arena_ = arena;
}

void TaggedBlock::Free() noexcept { ::operator delete(const_cast<char*>(block())); }

}  // namespace detail

namespace {

char* TextBlock(void* mem, std::string_view s) {
  char* b = static_cast<char*>(mem);
  uint32_t n = static_cast<uint32_t>(s.size());
  std::memcpy(b, &n, sizeof n);
  detail::ShortCopy(b + sizeof n, s.data(), n);
  return b;
}

}  // namespace

void OptionalText::Own(std::string_view s) {
  bits_ = reinterpret_cast<uintptr_t>(TextBlock(::operator new(sizeof(uint32_t) + s.size()), s)) | kOwned;
}

OptionalText& OptionalText::Assign(std::string_view s) {
  // `s` may view this member's own block.
  OptionalText fresh(s);
  // Take overwrites bits_ without freeing what it pointed to, so the old block has to go first.
  reset();
  Take(fresh);
  return *this;
}

void OptionalText::Take(OptionalText& o) noexcept {
  // An owned block changes hands and leaves `o` empty; a borrowed one is copied and `o` keeps it.
  if (o.owned()) {
    bits_ = o.bits_;
    o.bits_ = 0;
  } else if (o.bits_) {
    Own(o.View());  // a borrowed text stays with its record's arena
  }
}


const char* OptionalText::Write(detail::TextArena& arena, std::string_view s) {
  return TextBlock(arena.Allocate(sizeof(uint32_t) + s.size()), s);
}

// Writes only the count; the caller fills in the views and the text bytes behind it.
char* OptionalTexts::Layout(detail::TextArena& arena, size_t count, size_t bytes) {
  char* b = static_cast<char*>(arena.Allocate(kHeader + count * sizeof(TextView) + bytes));
  std::memcpy(b, &count, sizeof count);
  return b;
}

char* OptionalTexts::OwnedLayout(size_t count, size_t bytes) {
  char* b = static_cast<char*>(::operator new(kHeader + count * sizeof(TextView) + bytes));
  std::memcpy(b, &count, sizeof count);
  return b;
}

void OptionalTexts::Take(OptionalTexts& o) noexcept {
  if (o.owned()) {
    bits_ = o.bits_;
    o.bits_ = 0;
  } else if (o.bits_) {
    Own(o.View());
  }
}


}  // namespace freeipa
