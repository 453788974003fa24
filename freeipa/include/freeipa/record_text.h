// Compact text members of decoded records. A decoded record's texts sit in
// one arena shared by the records of the same reply; a member copied or
// moved out of its record takes its own copy, so no member ever refers to
// bytes it does not keep alive. Reading an lvalue member gives views that
// live as long as the record; reading an rvalue gives owning values.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace freeipa {

namespace detail {

// Bytes for the texts of the records decoded from one reply, released when
// the last record that holds it is gone. Filled by one decode, then only read.
class TextArena {
 public:
  static TextArena* New(size_t first_chunk);
  void* Allocate(size_t n);  // 8-aligned
  void Hold() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  // Keeps `older` alive as long as this arena: a record decoded twice keeps
  // the members of the first decode that the second left in place.
  void Chain(TextArena* older);
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

 private:
  struct Chunk;
  TextArena() = default;
  ~TextArena();
  std::atomic<size_t> refs_{1};
  Chunk* chunks_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t chunk_size_ = 0;
  std::vector<TextArena*> older_;
};

// A record's hold on the arena of its members. Copies and moves of a record
// copy its members, so they hold nothing.
class RecordStorage {
 public:
  RecordStorage() = default;
  RecordStorage(const RecordStorage&) noexcept {}
  RecordStorage& operator=(const RecordStorage&) noexcept { return *this; }
  ~RecordStorage() {
    if (arena_) arena_->Release();
  }
  // Holds `arena` (one more reference) before members borrow from it.
  void Adopt(TextArena* arena);

 private:
  TextArena* arena_ = nullptr;
};

// A tagged pointer: 0 for absent, low bit set when the block is owned.
class TaggedBlock {
 protected:
  static constexpr uintptr_t kOwned = 1;
  bool owned() const { return bits_ & kOwned; }
  void Clear() noexcept {
    if (owned()) Free();
    bits_ = 0;
  }
  void Free() noexcept;
  const char* block() const { return reinterpret_cast<const char*>(bits_ & ~kOwned); }
  uintptr_t bits_ = 0;
};

}  // namespace detail

// A view of a record's text that turns into a std::string wherever one is
// wanted, so reading a member reads as reading a std::string did.
class TextView : public std::string_view {
 public:
  constexpr TextView() = default;
  constexpr TextView(std::string_view s) : std::string_view(s) {}
  operator std::string() const { return std::string(data(), size()); }
  std::string str() const { return std::string(data(), size()); }

  friend std::string operator+(const std::string& a, TextView b) { return std::string(a).append(b); }
  friend std::string operator+(std::string&& a, TextView b) { return std::move(a.append(b)); }
  friend std::string operator+(const char* a, TextView b) { return std::string(a).append(b); }
  friend std::string operator+(TextView a, const std::string& b) { return a.str().append(b); }
  friend std::string operator+(TextView a, const char* b) { return a.str().append(b); }
};

// An optional text: has_value(), *, ->, value_or and comparison as with
// std::optional<std::string>; `*` gives a TextView of an lvalue and a
// std::string of an rvalue.
class OptionalText : private detail::TaggedBlock {
 public:
  OptionalText() noexcept = default;
  OptionalText(std::nullopt_t) noexcept {}
  OptionalText(std::string_view s) { Own(s); }
  OptionalText(const std::string& s) { Own(s); }
  OptionalText(const char* s) { Own(s); }
  OptionalText(const std::optional<std::string>& s) {
    if (s) Own(*s);
  }
  OptionalText(const OptionalText& o) {
    if (o) Own(*o);
  }
  OptionalText(OptionalText&& o) noexcept { Take(o); }
  OptionalText& operator=(const OptionalText& o) {
    if (this == &o) return *this;
    if (!o) return reset(), *this;
    return Assign(*o);
  }
  OptionalText& operator=(OptionalText&& o) noexcept {
    if (this != &o) reset(), Take(o);
    return *this;
  }
  OptionalText& operator=(std::string_view s) { return Assign(s); }
  OptionalText& operator=(const std::string& s) { return Assign(s); }
  OptionalText& operator=(const char* s) { return Assign(s); }
  OptionalText& operator=(std::nullopt_t) noexcept { return reset(), *this; }
  ~OptionalText() { reset(); }

  bool has_value() const { return bits_ != 0; }
  explicit operator bool() const { return bits_ != 0; }
  TextView operator*() const& { return View(); }
  std::string operator*() && { return std::string(View()); }
  TextView value() const& {
    if (!bits_) throw std::bad_optional_access();
    return View();
  }
  std::string value() && { return std::string(value()); }
  std::string value_or(std::string_view other) const { return std::string(bits_ ? std::string_view(View()) : other); }

  struct Arrow {
    TextView view;
    const TextView* operator->() const { return &view; }
  };
  Arrow operator->() const { return Arrow{View()}; }

  void reset() noexcept { Clear(); }

  friend bool operator==(const OptionalText& a, const OptionalText& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  friend bool operator==(const OptionalText& a, std::string_view b) { return a && *a == b; }
  friend bool operator==(const OptionalText& a, const std::string& b) { return a && *a == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a && *a == b; }
  friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a; }
  friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  operator std::optional<std::string>() const {
    return bits_ ? std::optional<std::string>(View()) : std::nullopt;
  }

  // For the decoder: the text already copied into the record's arena.
  void Borrow(const char* block) noexcept {
    reset();
    bits_ = reinterpret_cast<uintptr_t>(block);
  }
  // The block for `s` in `arena`: its size, then its bytes.
  static const char* Write(detail::TextArena& arena, std::string_view s);

 private:
  TextView View() const {
    if (!bits_) return {};
    uint32_t n;
    std::memcpy(&n, block(), sizeof n);
    return std::string_view(block() + sizeof n, n);
  }
  void Own(std::string_view s);
  OptionalText& Assign(std::string_view s);
  void Take(OptionalText& o) noexcept;
};

// A list of texts read through views: range-for, size(), [] and comparison
// with std::vector<std::string>, and converts to one.
class TextsView {
 public:
  using value_type = TextView;
  using const_iterator = const TextView*;
  using iterator = const_iterator;
  TextsView() = default;
  explicit TextsView(std::span<const TextView> items) : items_(items) {}

  const_iterator begin() const { return items_.data(); }
  const_iterator end() const { return items_.data() + items_.size(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  TextView operator[](size_t i) const { return items_[i]; }
  TextView front() const { return items_.front(); }
  TextView back() const { return items_.back(); }

  std::vector<std::string> ToVector() const { return std::vector<std::string>(begin(), end()); }
  operator std::vector<std::string>() const { return ToVector(); }

  friend bool operator==(TextsView a, TextsView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(TextsView a, const std::vector<std::string>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::span<const TextView> items_;
};

// An optional list of texts, as std::optional<std::vector<std::string>>
// reads; `*` gives a TextsView of an lvalue and a vector of an rvalue.
class OptionalTexts : private detail::TaggedBlock {
 public:
  OptionalTexts() noexcept = default;
  OptionalTexts(std::nullopt_t) noexcept {}
  OptionalTexts(const std::vector<std::string>& v) { Own(v); }
  OptionalTexts(std::initializer_list<std::string_view> v) { Own(v); }
  OptionalTexts(const std::optional<std::vector<std::string>>& v) {
    if (v) Own(*v);
  }
  OptionalTexts(const OptionalTexts& o) {
    if (o) Own(*o);
  }
  OptionalTexts(OptionalTexts&& o) noexcept { Take(o); }
  OptionalTexts& operator=(const OptionalTexts& o) {
    if (this != &o) {
      OptionalTexts copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  OptionalTexts& operator=(OptionalTexts&& o) noexcept {
    if (this != &o) reset(), Take(o);
    return *this;
  }
  OptionalTexts& operator=(const std::vector<std::string>& v) { return *this = OptionalTexts(v); }
  OptionalTexts& operator=(std::nullopt_t) noexcept { return reset(), *this; }
  ~OptionalTexts() { reset(); }

  bool has_value() const { return bits_ != 0; }
  explicit operator bool() const { return bits_ != 0; }
  TextsView operator*() const& { return View(); }
  std::vector<std::string> operator*() && { return View().ToVector(); }
  TextsView value() const& {
    if (!bits_) throw std::bad_optional_access();
    return View();
  }
  std::vector<std::string> value() && { return value().ToVector(); }
  std::vector<std::string> value_or(const std::vector<std::string>& other) const {
    return bits_ ? View().ToVector() : other;
  }

  struct Arrow {
    TextsView view;
    const TextsView* operator->() const { return &view; }
  };
  Arrow operator->() const { return Arrow{View()}; }

  void reset() noexcept { Clear(); }

  friend bool operator==(const OptionalTexts& a, const OptionalTexts& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  friend bool operator==(const OptionalTexts& a, const std::vector<std::string>& b) { return a && *a == b; }
  friend bool operator==(const OptionalTexts& a, std::nullopt_t) { return !a; }
  friend bool operator==(const OptionalTexts& a, const std::optional<std::vector<std::string>>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  operator std::optional<std::vector<std::string>>() const {
    return bits_ ? std::optional<std::vector<std::string>>(View().ToVector()) : std::nullopt;
  }

  // For the decoder: a list already laid out in the record's arena.
  void Borrow(const char* block) noexcept {
    reset();
    bits_ = reinterpret_cast<uintptr_t>(block);
  }
  // Lays out a list of `count` texts of `bytes` bytes together in `arena`;
  // the caller sets each item through Items() pointing into Bytes().
  static char* Layout(detail::TextArena& arena, size_t count, size_t bytes);
  static TextView* Items(char* block) { return reinterpret_cast<TextView*>(block + kHeader); }
  static char* Bytes(char* block, size_t count) { return block + kHeader + count * sizeof(TextView); }
  // Copies the texts of [first, last) into a laid-out block.
  template <class It>
  static void Fill(char* block, It first, It last, size_t count) {
    TextView* items = Items(block);
    char* bytes = Bytes(block, count);
    for (; first != last; ++first, ++items) {
      std::string_view s(*first);
      if (!s.empty()) std::memcpy(bytes, s.data(), s.size());
      *items = TextView(std::string_view(bytes, s.size()));
      bytes += s.size();
    }
  }

 private:
  static constexpr size_t kHeader = sizeof(TextView);  // the count, padded
  TextsView View() const {
    if (!bits_) return {};
    size_t n;
    std::memcpy(&n, block(), sizeof n);
    return TextsView(std::span<const TextView>(reinterpret_cast<const TextView*>(block() + kHeader), n));
  }
  // A list in one block of its own.
  template <class List>
  void Own(const List& v) {
    size_t bytes = 0;
    for (const auto& s : v) bytes += std::string_view(s).size();
    char* b = OwnedLayout(v.size(), bytes);
    Fill(b, v.begin(), v.end(), v.size());
    bits_ = reinterpret_cast<uintptr_t>(b) | kOwned;
  }
  static char* OwnedLayout(size_t count, size_t bytes);
  void Take(OptionalTexts& o) noexcept;
};

}  // namespace freeipa
