#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>

#include <linux/gpio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../pins/PinLog.h"
#include "port/GpioPort.h"

namespace zarrikon::testing {

// A GPIO chip in memory, answering the kernel's character-device calls as
// the kernel does: it checks a line request, keeps the levels of the lines it
// granted, records every call and every change on its lines, and can refuse
// any call with an errno or be unplugged.
class FakeGpioChip final : public GpioSystem {
 public:
  static constexpr int chipFd = 8;
  static constexpr int lineFd = 9;

  // The chip.
  unsigned lineCount = 54;
  std::string label = "pinctrl-bcm2711";
  std::map<unsigned, std::string> taken;  // line -> consumer of another holder
  std::map<unsigned, bool> inputs;        // the level an input line reads; high if not given

  // Refusals.
  int openErrno = 0;
  std::map<unsigned long, int> ioctlErrno;
  bool unplugged = false;  // every call on the line request fails with ENODEV

  // What happened.
  struct Call {
    std::string op;  // "open", "close", or the ioctl's name
    int fd = -1;
  };
  std::vector<Call> calls;
  std::string openedPath;
  int openFlags = 0;
  std::optional<gpio_v2_line_request> granted;  // the request, as granted
  std::map<unsigned, bool> levels;              // the granted outputs' levels, by line
  // Every SET call: the lines it changed and their new level.
  std::vector<std::map<unsigned, bool>> sets;
  std::vector<unsigned> reads;  // the lines each GET asked for
  // The outputs' states from the request on, one per set, each output
  // named "gpio<line>".
  std::optional<PinLog> log;

  // How the request configures a line, as the kernel reads the attributes:
  // the last attribute whose mask covers the line's index wins.
  struct LineConfig {
    bool output = false;
    bool input = false;
    bool pullUp = false;
    bool high = false;  // an output's first level
  };
  LineConfig configOf(unsigned line) const {
    LineConfig config;
    const gpio_v2_line_request& r = *granted;
    for (unsigned i = 0; i < r.num_lines; ++i) {
      if (r.offsets[i] != line) continue;
      std::uint64_t flags = r.config.flags;
      for (unsigned a = 0; a < r.config.num_attrs; ++a) {
        const auto& attribute = r.config.attrs[a];
        if ((attribute.mask & (1ULL << i)) == 0) continue;
        if (attribute.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS) flags = attribute.attr.flags;
        if (attribute.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) {
          config.high = (attribute.attr.values & (1ULL << i)) != 0;
        }
      }
      config.output = (flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0;
      config.input = (flags & GPIO_V2_LINE_FLAG_INPUT) != 0;
      config.pullUp = (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) != 0;
    }
    return config;
  }

  std::size_t callsOf(const std::string& op) const {
    std::size_t n = 0;
    for (const Call& call : calls) n += call.op == op ? 1U : 0U;
    return n;
  }

  int open(const char* path, int flags) override {
    calls.push_back({"open", -1});
    openedPath = path;
    openFlags = flags;
    if (openErrno != 0) return refuse(openErrno);
    return chipFd;
  }

  int close(int fd) override {
    calls.push_back({"close", fd});
    return 0;
  }

  int ioctl(int fd, unsigned long request, void* argument) override {
    calls.push_back({nameOf(request), fd});
    const auto refused = ioctlErrno.find(request);
    if (refused != ioctlErrno.end()) return refuse(refused->second);
    if (fd == lineFd && unplugged) return refuse(ENODEV);
    if (request == GPIO_GET_CHIPINFO_IOCTL && fd == chipFd) {
      auto* info = static_cast<gpiochip_info*>(argument);
      *info = {};
      std::strncpy(info->name, "gpiochip0", sizeof info->name - 1);
      std::strncpy(info->label, label.c_str(), sizeof info->label - 1);
      info->lines = lineCount;
      return 0;
    }
    if (request == GPIO_V2_GET_LINEINFO_IOCTL && fd == chipFd) {
      auto* info = static_cast<gpio_v2_line_info*>(argument);
      if (info->offset >= lineCount) return refuse(EINVAL);
      const unsigned offset = info->offset;
      *info = {};
      info->offset = offset;
      const auto holder = taken.find(offset);
      if (holder != taken.end()) {
        info->flags = GPIO_V2_LINE_FLAG_USED;
        std::strncpy(info->consumer, holder->second.c_str(), sizeof info->consumer - 1);
      }
      return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL && fd == chipFd) return grant(argument);
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL && fd == lineFd) return set(argument);
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL && fd == lineFd) return get(argument);
    return refuse(fd == chipFd || fd == lineFd ? ENOTTY : EBADF);
  }

 private:
  static int refuse(int error) {
    errno = error;
    return -1;
  }

  static std::string nameOf(unsigned long request) {
    switch (request) {
      case GPIO_GET_CHIPINFO_IOCTL:
        return "chipinfo";
      case GPIO_V2_GET_LINEINFO_IOCTL:
        return "lineinfo";
      case GPIO_V2_GET_LINE_IOCTL:
        return "request";
      case GPIO_V2_LINE_SET_VALUES_IOCTL:
        return "set";
      case GPIO_V2_LINE_GET_VALUES_IOCTL:
        return "get";
      default:
        return "other";
    }
  }

  int grant(void* argument) {
    auto* r = static_cast<gpio_v2_line_request*>(argument);
    if (r->num_lines == 0 || r->num_lines > GPIO_V2_LINES_MAX) return refuse(EINVAL);
    if (r->config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX) return refuse(EINVAL);
    for (unsigned i = 0; i < r->num_lines; ++i) {
      if (r->offsets[i] >= lineCount) return refuse(EINVAL);
      for (unsigned j = 0; j < i; ++j) {
        if (r->offsets[j] == r->offsets[i]) return refuse(EBUSY);
      }
      if (taken.count(r->offsets[i]) != 0) return refuse(EBUSY);
    }
    r->fd = lineFd;
    granted = *r;
    for (unsigned i = 0; i < r->num_lines; ++i) {
      const LineConfig config = configOf(r->offsets[i]);
      // Both or neither is what the kernel refuses.
      if (config.output == config.input) return refuse(EINVAL);
      if (config.output) levels[r->offsets[i]] = config.high;
    }
    std::vector<std::string> names;
    for (const auto& entry : levels) names.push_back("gpio" + std::to_string(entry.first));
    log.emplace(names);
    logState();
    return 0;
  }

  int set(void* argument) {
    const auto* values = static_cast<const gpio_v2_line_values*>(argument);
    std::map<unsigned, bool> changed;
    for (unsigned i = 0; i < granted->num_lines; ++i) {
      if ((values->mask & (1ULL << i)) == 0) continue;
      const unsigned line = granted->offsets[i];
      if (levels.count(line) == 0) return refuse(EPERM);  // an input
      changed[line] = (values->bits & (1ULL << i)) != 0;
    }
    for (const auto& [line, high] : changed) levels[line] = high;
    sets.push_back(changed);
    logState();
    return 0;
  }

  int get(void* argument) {
    auto* values = static_cast<gpio_v2_line_values*>(argument);
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < granted->num_lines; ++i) {
      if ((values->mask & (1ULL << i)) == 0) continue;
      const unsigned line = granted->offsets[i];
      reads.push_back(line);
      const auto out = levels.find(line);
      const auto in = inputs.find(line);
      const bool high = out != levels.end() ? out->second : in == inputs.end() || in->second;
      if (high) bits |= 1ULL << i;
    }
    values->bits = bits;
    return 0;
  }

  void logState() {
    if (!log) return;
    std::vector<std::pair<std::size_t, bool>> state;
    std::size_t pin = 0;
    for (const auto& [line, high] : levels) state.emplace_back(pin++, high);
    log->state(state);
  }
};

}  // namespace zarrikon::testing
