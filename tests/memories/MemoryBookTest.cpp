#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/MemoryBook.h"
#include "support/FileSizeLimit.h"

namespace zarrikon::testing {
namespace {

using Mode = TuningCore::Mode;
namespace fs = std::filesystem;

class MemoryBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zarrikon-memories-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write(const std::string& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string folder;
};

// Sets an environment variable for one scope, or unsets it.
class Environment {
 public:
  Environment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Environment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(MemoryBookTest, PathFollowsXdgDataHome) {
  const Environment home("HOME", "/home/op");
  {
    const Environment data("XDG_DATA_HOME", "/data/op");
    EXPECT_EQ(memoriesPath(), "/data/op/zarrikon/memories.csv");
  }
  for (const char* data : {static_cast<const char*>(nullptr), "", "relative/path"}) {
    const Environment unset("XDG_DATA_HOME", data);
    EXPECT_EQ(memoriesPath(), "/home/op/.local/share/zarrikon/memories.csv");
  }
}

TEST_F(MemoryBookTest, WrittenOnlyWhenTheUserChangesSomething) {
  const std::string path = folder + "/deep/zarrikon/memories.csv";
  MemoryBook book(path);
  EXPECT_EQ(book.load(), "");
  EXPECT_TRUE(book.channels().empty());
  std::string error;
  EXPECT_TRUE(book.flush(error));
  EXPECT_FALSE(fs::exists(path));

  int told = 0;
  book.addListener([&told] { ++told; });
  book.channels().storeNew({"Net, Sunday", 14060000, 14060000, Mode::cw, 100});
  book.changed();
  ASSERT_TRUE(book.flush(error)) << error;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(read(path),
            "name,receive_hz,transmit_hz,mode,step_hz\n"
            "\"Net, Sunday\",14060000,14060000,CW,100\n");
  EXPECT_FALSE(book.due());
  // Nothing due: no write, no notice.
  EXPECT_TRUE(book.flush(error));
  EXPECT_EQ(told, 1);

  MemoryBook again(path);
  EXPECT_EQ(again.load(), "");
  EXPECT_EQ(again.channels().entries(), book.channels().entries());
}

TEST_F(MemoryBookTest, MalformedLinesAreNamedAndKeptWhereTheyStood) {
  const std::string path = folder + "/memories.csv";
  const std::string original =
      "name,receive_hz,transmit_hz,mode,step_hz\n"
      "# my nets\n"
      "a,14060000,14060000,CW,100\n"
      "b,14060000,14060000,USB,100\r\n"
      "c,7030000,7030000,RTTY,10\n"
      "\n"
      "d,1e300,14060000,CW,100\n";
  write(path, original);
  MemoryBook book(path);
  EXPECT_EQ(book.load(), path + ":4: mode USB is not one this radio has (CW, RTTY)\n" + path +
                             ":7: \"1e300\" is not a frequency in whole hertz\n");
  ASSERT_EQ(book.channels().size(), 2U);

  // Renaming c rewrites its line and nothing else.
  book.channels().rename(1, "c2");
  book.changed();
  std::string error;
  ASSERT_TRUE(book.flush(error)) << error;
  EXPECT_EQ(read(path),
            "name,receive_hz,transmit_hz,mode,step_hz\n"
            "# my nets\n"
            "a,14060000,14060000,CW,100\n"
            "b,14060000,14060000,USB,100\r\n"
            "c2,7030000,7030000,RTTY,10\n"
            "\n"
            "d,1e300,14060000,CW,100\n");
}

// A header below blank lines or a comment is the header: never named as a
// skipped row, and the next save writes it once, the lines from above after
// it. A file that holds the header twice (as saves wrote such a file before)
// is mended the same way.
TEST_F(MemoryBookTest, TheHeaderIsNeverARowWhateverStandsAboveIt) {
  struct Case {
    const char* text;
    const char* warned;  // after the path
    const char* saved;   // after a is renamed a2
  };
  const Case cases[] = {
      {"\n\n# my nets\nname,receive_hz,transmit_hz,mode,step_hz\n"
       "a,14060000,14060000,CW,100\nb,14060000,14060000,USB,100\n",
       ":6: mode USB is not one this radio has (CW, RTTY)\n",
       "name,receive_hz,transmit_hz,mode,step_hz\n\n\n# my nets\n"
       "a2,14060000,14060000,CW,100\nb,14060000,14060000,USB,100\n"},
      {" \r\nNAME,receive_hz,transmit_hz,mode,step_hz\r\na,14060000,14060000,CW,100\r\n", nullptr,
       "name,receive_hz,transmit_hz,mode,step_hz\n \r\na2,14060000,14060000,CW,100\n"},
      {"name,receive_hz,transmit_hz,mode,step_hz\n\n\nname,receive_hz,transmit_hz,mode,step_hz\n"
       "a,14060000,14060000,CW,100\n",
       nullptr, "name,receive_hz,transmit_hz,mode,step_hz\n\n\na2,14060000,14060000,CW,100\n"},
  };
  const std::string path = folder + "/memories.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(path, c.text);
    MemoryBook book(path);
    EXPECT_EQ(book.load(), c.warned == nullptr ? "" : path + c.warned);
    ASSERT_TRUE(book.channels().rename(0, "a2"));
    book.changed();
    std::string error;
    ASSERT_TRUE(book.flush(error)) << error;
    EXPECT_EQ(read(path), c.saved);
    // And so it stays.
    MemoryBook again(path);
    EXPECT_EQ(again.load(), c.warned == nullptr ? "" : path + c.warned);
    again.changed();
    ASSERT_TRUE(again.flush(error)) << error;
    EXPECT_EQ(read(path), c.saved);
  }
}

TEST_F(MemoryBookTest, ALinkStaysALinkAndTheModeStays) {
  const std::string real = folder + "/real.csv";
  const std::string link = folder + "/memories.csv";
  write(real, "name,receive_hz,transmit_hz,mode,step_hz\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink("real.csv", link);
  MemoryBook book(link);
  book.load();
  book.channels().storeNew({"x", 14060000, 14060000, Mode::cw, 100});
  book.changed();
  std::string error;
  ASSERT_TRUE(book.flush(error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "name,receive_hz,transmit_hz,mode,step_hz\nx,14060000,14060000,CW,100\n");
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  // No fresh file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2);

  // A link to a file not made yet: the file is made where it points.
  const std::string dangling = folder + "/other.csv";
  fs::create_symlink("sub/made.csv", dangling);
  MemoryBook fresh(dangling);
  fresh.load();
  fresh.channels().storeNew({"y", 7030000, 7030000, Mode::rtty, 100});
  fresh.changed();
  ASSERT_TRUE(fresh.flush(error)) << error;
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(read(folder + "/sub/made.csv"),
            "name,receive_hz,transmit_hz,mode,step_hz\ny,7030000,7030000,RTTY,100\n");
}

TEST_F(MemoryBookTest, AFileThatCouldNotBeReadIsNeverWrittenOver) {
  const std::string path = folder + "/memories.csv";
  std::string huge(memoryCsvMaxBytes + 1, 'x');
  write(path, huge);
  MemoryBook book(path);
  EXPECT_EQ(book.load(),
            path + " is larger than 4 MiB, which no memory list needs; nothing was read\n");
  book.channels().storeNew({"x", 14060000, 14060000, Mode::cw, 100});
  book.changed();
  std::string error;
  EXPECT_FALSE(book.flush(error));
  EXPECT_EQ(error, "memories not saved: " + path +
                       " is larger than 4 MiB, which no memory list needs; nothing was read, "
                       "and saving would lose it");
  EXPECT_EQ(read(path), huge);
}

// A write that fails part-way (a file may not grow past 100 bytes: the disk
// is full) leaves the old file as it was and nothing beside it; the next
// save, with room again, writes the list.
TEST_F(MemoryBookTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
  const std::string path = folder + "/memories.csv";
  const std::string old =
      "name,receive_hz,transmit_hz,mode,step_hz\n"
      "channel 000001,14060000,14060000,CW,100\n";
  write(path, old);
  MemoryBook book(path);
  EXPECT_EQ(book.load(), "");
  // 41 + 40 + 40 = 121 bytes, past the 100 the child may write.
  book.channels().storeNew({"channel 000002", 14060000, 14060000, Mode::cw, 100});
  book.changed();
  const auto failed =
      underFileSizeLimit(100, [&book](std::string& error) { return book.flush(error); });
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->first);
  EXPECT_EQ(failed->second.rfind("cannot write " + folder + "/.memories.csv.", 0), 0U)
      << failed->second;
  EXPECT_TRUE(failed->second.ends_with(": File too large")) << failed->second;
  EXPECT_EQ(read(path), old);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"memories.csv"});
  // Just inside the limit, the same child writes it.
  const auto saved =
      underFileSizeLimit(121, [&book](std::string& error) { return book.flush(error); });
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->first) << saved->second;
  EXPECT_EQ(read(path), old + "channel 000002,14060000,14060000,CW,100\n");
}

TEST_F(MemoryBookTest, AListTooLargeToReadBackIsNotWritten) {
  const std::string path = folder + "/memories.csv";
  MemoryBook book(path);
  EXPECT_EQ(book.load(), "");
  book.channels().storeNew({"first", 7030000, 7030000, Mode::cw, 100});
  book.changed();
  std::string error;
  ASSERT_TRUE(book.flush(error)) << error;
  const std::string saved = read(path);
  // "channel 000000,14060000,14060000,CW,100\n" is 40 bytes: 110000 of them
  // pass 4 MiB (4194304 bytes).
  for (int i = 0; i < 110000; ++i) {
    book.channels().storeNew({"channel 000000", 14060000, 14060000, Mode::cw, 100});
  }
  book.changed();
  EXPECT_FALSE(book.flush(error));
  EXPECT_EQ(error,
            "memories not saved: the list would pass 4 MiB, more than the program reads back; "
            "delete some channels");
  EXPECT_TRUE(book.due());
  EXPECT_EQ(read(path), saved);
  // Back under the limit, it is saved.
  for (int i = 0; i < 10000; ++i) book.channels().remove(book.channels().size() - 1);
  EXPECT_TRUE(book.flush(error)) << error;
  MemoryBook again(path);
  EXPECT_EQ(again.load(), "");
  EXPECT_EQ(again.channels().size(), 100001U);

  // On the limit: the header (41 bytes), "first,7030000,7030000,CW,100\n"
  // (29), 104855 rows of 40 and one of 34 (a name of 8 bytes) make
  // 41 + 29 + 4194200 + 34 = 4194304 bytes, exactly 4 MiB: written, and read
  // back whole. One byte more in the name is refused, and the file stays.
  while (book.channels().size() < 104857) {
    book.channels().storeNew({"channel 000000", 14060000, 14060000, Mode::cw, 100});
  }
  ASSERT_EQ(book.channels().size(), 104857U);
  book.channels().rename(104856, "8 bytes.");
  book.changed();
  ASSERT_TRUE(book.flush(error)) << error;
  EXPECT_EQ(fs::file_size(path), 4194304U);
  MemoryBook exact(path);
  EXPECT_EQ(exact.load(), "");
  EXPECT_EQ(exact.channels().entries(), book.channels().entries());
  book.channels().rename(104856, "9 bytes..");
  book.changed();
  EXPECT_FALSE(book.flush(error));
  EXPECT_EQ(error,
            "memories not saved: the list would pass 4 MiB, more than the program reads back; "
            "delete some channels");
  EXPECT_EQ(fs::file_size(path), 4194304U);
  EXPECT_EQ(exact.load(), "");
  EXPECT_EQ(exact.channels().at(104856).name, "8 bytes.");
}

TEST_F(MemoryBookTest, ImportAddsAtTheEndAndListsWhatWasSkipped) {
  const std::string path = folder + "/memories.csv";
  MemoryBook book(path);
  book.load();
  book.channels().storeNew({"mine", 14060000, 14060000, Mode::cw, 100});
  const std::string gqrx =
      "# Frequency ; Name ; Modulation ; Bandwidth; Tags\n"
      "7030000 ; qrp ; CW-U ; 500 ; x\n"
      "14074000 ; ft8 ; USB ; 2800 ; x\n";
  const MemoryBook::Import imported = book.importText(gqrx);
  EXPECT_EQ(imported.read.skippedCount, 1U);
  EXPECT_EQ(imported.added, 1U);
  EXPECT_EQ(imported.alreadyListed, 0U);
  EXPECT_TRUE(book.due());
  std::string error;
  ASSERT_TRUE(book.flush(error)) << error;
  EXPECT_EQ(read(path),
            "name,receive_hz,transmit_hz,mode,step_hz\n"
            "mine,14060000,14060000,CW,100\n"
            "qrp,7030000,7030000,CW,100\n");
}

TEST_F(MemoryBookTest, AChannelAlreadyListedIsNotImportedAgain) {
  MemoryBook book("");
  book.channels().storeNew({"qrp", 7030000, 7030000, Mode::cw, 100});
  book.changed();
  std::string error;
  ASSERT_TRUE(book.flush(error)) << error;
  // Identical but for one thing each (name, receiver, transmitter, mode,
  // step): a channel of its own, added; identical, and twice in the file:
  // passed over, and counted, once each.
  const MemoryBook::Import imported = book.importText(
      "name,receive_hz,transmit_hz,mode,step_hz\n"
      "qrp,7030000,7030000,CW,100\n"
      "QRP,7030000,7030000,CW,100\n"
      "qrp,7030010,7030000,CW,100\n"
      "qrp,7030000,7030010,CW,100\n"
      "qrp,7030000,7030000,RTTY,100\n"
      "qrp,7030000,7030000,CW,10\n"
      "new,14060000,14060000,CW,100\n"
      "new,14060000,14060000,CW,100\n");
  EXPECT_EQ(imported.added, 6U);
  EXPECT_EQ(imported.alreadyListed, 2U);
  EXPECT_EQ(book.channels().size(), 7U);
  EXPECT_TRUE(book.due());
  // All of it again: nothing added, nothing due.
  ASSERT_TRUE(book.flush(error)) << error;
  const MemoryBook::Import again = book.importText(writeMemoryCsv(book.channels()));
  EXPECT_EQ(again.added, 0U);
  EXPECT_EQ(again.alreadyListed, 7U);
  EXPECT_FALSE(book.due());
}

TEST_F(MemoryBookTest, AChannelKeepsItsIdentityWhereverItGoes) {
  ChannelList list;
  list.storeNew({"a", 7030000, 7030000, Mode::cw, 100});
  list.storeNew({"b", 7040000, 7040000, Mode::cw, 100});
  list.storeNew({"c", 7050000, 7050000, Mode::cw, 100});
  const ChannelList::Id a = list.idAt(0);
  const ChannelList::Id b = list.idAt(1);
  const ChannelList::Id c = list.idAt(2);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_NE(a, c);
  list.move(2, 0);  // c a b
  EXPECT_EQ(list.indexOf(c), 0U);
  EXPECT_EQ(list.indexOf(a), 1U);
  list.storeOver(1, {"x", 3560000, 3560000, Mode::rtty, 10});
  list.rename(1, "renamed");
  EXPECT_EQ(list.indexOf(a), 1U);
  list.remove(0);  // a b
  EXPECT_EQ(list.indexOf(c), std::nullopt);
  EXPECT_EQ(list.indexOf(a), 0U);
  EXPECT_EQ(list.indexOf(b), 1U);
  // A new channel is never given the identity of one that went.
  list.storeNew({"d", 7060000, 7060000, Mode::cw, 100});
  EXPECT_NE(list.idAt(2), c);
  EXPECT_NE(list.idAt(2), a);
  EXPECT_NE(list.idAt(2), b);
  // The identity is no part of the list's contents.
  ChannelList same;
  same.storeNew({"renamed", 3560000, 3560000, Mode::rtty, 10});
  same.storeNew({"b", 7040000, 7040000, Mode::cw, 100});
  same.storeNew({"d", 7060000, 7060000, Mode::cw, 100});
  EXPECT_EQ(list, same);
}

}  // namespace
}  // namespace zarrikon::testing
