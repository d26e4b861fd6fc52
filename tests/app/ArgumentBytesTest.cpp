/*
 * Checks that argumentFromBytes and argumentBytes carry any byte string into a QString and back
 * unchanged, and that valid UTF-8 becomes the text a UTF-8 decoder gives. Each foreign byte
 * becomes a single lone surrogate. parseCommandLine then keeps such bytes in path options and in
 * the quote of a refused value. Bytes are compared as hex text, so a failure shows them readably.
 */
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "ArgumentBytes.h"
#include "Options.h"

namespace zarrikon {
namespace {

// Writes each byte as two lowercase hex digits and a space, so "a" followed by 0xFF gives "61 ff
// ". An embedded NUL shows up as "00".
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // The cast to unsigned char is needed because char may be signed. Without it, byte 0xFF would
    // shift as -1 and index outside digits.
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4U];
    out += digits[b & 0xFU];
    out += ' ';
  }
  return out;
}

TEST(ArgumentBytes, EveryByteStringComesBackAsGiven) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;  // valid UTF-8: the text is what a UTF-8 decoder makes of it
  };
  const Case table[] = {
      {"ASCII", "/tmp/a b.trc", true},
      {"two-byte UTF-8", "/tmp/\xc3\xbc.trc", true},
      {"three-byte UTF-8", "\xe2\x82\xac", true},
      {"four-byte UTF-8", "/tmp/\xf0\x9f\x93\xbb", true},
      {"largest code point", "\xf4\x8f\xbf\xbf", true},
      {"0xFF", "/tmp/\xff.trc", false},
      {"lone continuation byte", "\x80", false},
      {"0xFE", "\xfe", false},
      {"overlong slash", "\xc0\xaf", false},
      {"overlong three-byte", "\xe0\x80\xaf", false},
      {"surrogate in UTF-8", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"cut sequence at the end", "a\xe2\x82", false},
      {"cut sequence before ASCII", "\xe2\x82z", false},
      {"what an escaped byte would look like in UTF-8", "\xed\xb3\xbf", false},
      {"Latin-1 text", "caf\xe9", false},
      {"embedded NUL", std::string("a\0b", 3), true},
      {"empty", "", true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(std::string(c.name) + ": " + hex(c.bytes));
    const QString text = argumentFromBytes(c.bytes);
    EXPECT_EQ(hex(argumentBytes(text)), hex(c.bytes));
    // The explicit size keeps the embedded NUL case from being cut short at the NUL.
    const QString utf8 = QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
    if (c.utf8) {
      EXPECT_EQ(text, utf8);
    } else {
      // For invalid input the text must differ from Qt's own decoding, which cannot give the bytes
      // back.
      EXPECT_NE(text, utf8);
    }
  }
}

TEST(ArgumentBytes, EachForeignByteIsOneLoneSurrogate) {
  const QString text = argumentFromBytes("a\xff\xc3\xbc");
  ASSERT_EQ(text.size(), 3);
  EXPECT_EQ(text[0], QChar(u'a'));
  // The foreign 0xFF stands alone as 0xDCFF. The two bytes after it still decode to the single
  // character U+00FC.
  EXPECT_EQ(text[1].unicode(), 0xDCFF);
  EXPECT_EQ(text[2].unicode(), 0x00FC);
}

TEST(ArgumentBytes, PathsInTheOptionsAreTheBytesGiven) {
  const auto parse = [](const std::vector<std::string>& args) {
    QStringList list{QStringLiteral("zarrikon")};
    for (const std::string& arg : args) list << argumentFromBytes(arg);
    return parseCommandLine(list);
  };
  CommandLine r = parse({"--trace", "/tmp/\xff.trc", "--port", "/dev/\xff"});
  ASSERT_EQ(r.action, CommandLine::Action::run) << r.error;
  // The option holds the bytes given, not a re-encoding of the decoded text.
  EXPECT_EQ(hex(r.options.traceFile), hex("/tmp/\xff.trc"));
  EXPECT_EQ(hex(r.options.port), hex("/dev/\xff"));

  r = parse({"--trace=/tmp/\xc3\xbc\xfe"});
  ASSERT_EQ(r.action, CommandLine::Action::run) << r.error;
  EXPECT_EQ(hex(r.options.traceFile), hex("/tmp/\xc3\xbc\xfe"));

  // A refused value is quoted as given, too.
  r = parse({"--port", "/tmp/\xff"});
  ASSERT_EQ(r.action, CommandLine::Action::error);
  // On failure the message is printed in hex, so the quoted byte can be seen.
  EXPECT_NE(r.error.find("'/tmp/\xff'"), std::string::npos) << hex(r.error);
}

}  // namespace
}  // namespace zarrikon
