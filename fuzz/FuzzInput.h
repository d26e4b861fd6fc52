#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Helpers shared by the fuzz targets.
namespace zarrikon::fuzz {

// Takes values off the front of the fuzzer's input; past its end every value
// is 0, so a target never has to check the length.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() << 8U | byte()); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) << 16U | u16(); }
  double rawDouble() {
    std::uint64_t bits = static_cast<std::uint64_t>(u32()) << 32U | u32();
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Two connections' bytes from one input: after its first byte, a head byte
// and a piece, again and again; the head's low bit picks the connection, the
// rest the piece's length (1 to 64). `take(connection, piece)` for each.
template <typename Take>
void forEachPiece(const std::uint8_t* data, std::size_t size, Take take) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  std::size_t at = 1;
  while (at < size) {
    const std::uint8_t head = data[at++];
    const std::size_t piece = std::min<std::size_t>(size - at, 1 + (head >> 2U));
    take(static_cast<int>(head & 1U), std::string_view(bytes + at, piece));
    at += piece;
  }
}

// Ends the run on a broken property: libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property broken: %s: '%.*s'\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

}  // namespace zarrikon::fuzz
