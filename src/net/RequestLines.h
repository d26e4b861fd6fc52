#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarrikon::rigctl {

// Cuts the bytes a client sends into request lines. A line ends at a line
// feed or a carriage return, so every mix of the two works; the empty lines
// that a CR LF pair leaves are skipped. Any other byte, NUL included, belongs
// to the line. A line longer than maxLineBytes is refused as a whole, however
// it arrives, and nothing is read after it.
class RequestLines {
 public:
  static constexpr std::size_t maxLineBytes = 4096;

  enum class Result { line, needMore, tooLong };

  void append(std::string_view bytes) { buffer_.append(bytes); }

  // The next whole line, without its end, in `line`; needMore when only part
  // of one has come; tooLong, then always, once a line is too long.
  Result next(std::string& line);

  // How many more bytes may be appended before the line in progress is too
  // long: enough to find out, never more.
  std::size_t room() const;

  // Whether part of a line has come (after next() said needMore).
  bool pending() const { return buffer_.size() > start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  bool tooLong_ = false;
};

// Whether a line is HTTP rather than rigctld: a request line ("POST /
// HTTP/1.1": any word, a target, and HTTP/ with its version n.n) or a header
// ("Host: x", "Sec-Fetch-Mode: cors"). A web page can make a browser send
// such a request to the port, with rigctld requests in its body or in the
// method itself (fetch with a custom method); no rigctld client sends one.
bool looksLikeHttp(std::string_view line);

}  // namespace zarrikon::rigctl
