#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Port.h"

namespace zarrikon {

// Where trace lines go. Each call carries one whole line, without its end.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void writeLine(std::string_view line) = 0;
};

// Appends trace lines to a file, each line in a single write() so that a
// program that is killed leaves only whole lines behind.
class FileTraceSink final : public TraceSink {
 public:
  FileTraceSink() = default;
  ~FileTraceSink() override;
  FileTraceSink(const FileTraceSink&) = delete;
  FileTraceSink& operator=(const FileTraceSink&) = delete;

  // Creates or truncates the file. On failure returns the reason and leaves
  // the sink closed.
  bool open(const std::string& path, std::string& error);
  void writeLine(std::string_view line) override;

  // A write that fails (disk full, say) stops the trace with one message on
  // stderr rather than failing the radio.
  bool failed() const { return failed_; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::string path_;
  std::string buffer_;
};

// A decorator that reports every access to a sink as "R <address> <value>"
// or "W <address> <value>", decimal, in program order; a read with the value
// it returned.
class TracingPort final : public Port {
 public:
  TracingPort(Port& inner, TraceSink& sink) : inner_(inner), sink_(sink) {}

  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;

 private:
  void trace(char kind, std::uint16_t address, std::uint8_t value);

  Port& inner_;
  TraceSink& sink_;
};

}  // namespace zarrikon
