#include <benchmark/benchmark.h>
#include <sys/ioctl.h>  // first: the ppdev request numbers are built with _IO*

#include <linux/gpio.h>
#include <linux/ppdev.h>

#include <memory>
#include <string>

#include "core/FieldTexts.h"
#include "core/FrequencyText.h"
#include "core/TuningCore.h"
#include "port/FtdiPort.h"
#include "port/GpioPort.h"
#include "port/PpdevPort.h"
#include "port/SimulatedPort.h"
#include "port/TracingPort.h"
#include "synth/Synthesizer.h"

namespace {

using namespace zarrikon;

// One register load: 392 port accesses through the simulated port and its
// synthesizer model.
void BM_RegisterLoad(benchmark::State& st) {
  SimulatedPort port;
  Synthesizer synth(port, 888, 213, 212);
  double word = 764761876.72576;
  for (auto _ : st) {
    synth.loadReceiveWord(word);
    benchmark::DoNotOptimize(word);
  }
  st.counters["accesses/load"] = benchmark::Counter(static_cast<double>(port.accessCount()) /
                                                    static_cast<double>(st.iterations()));
}
BENCHMARK(BM_RegisterLoad);

// The same load traced, the records built and dropped: 0 text lines, 1 a
// Value Change Dump stepped per access (the simulation), 2 one timed by the
// monotonic clock (a real port, here a pass-through in front of the model).
class DroppingSink final : public TraceSink {
 public:
  explicit DroppingSink(TraceFormat format) : format_(format) {}
  void writeLine(std::string_view line) override { bytes += line.size() + 1; }
  TraceFormat format() const override { return format_; }
  std::size_t bytes = 0;

 private:
  TraceFormat format_;
};
class PassThrough final : public Port {
 public:
  explicit PassThrough(Port& inner) : inner_(inner) {}
  std::uint8_t readPort(std::uint16_t address) override { return inner_.readPort(address); }
  void writePort(std::uint16_t address, std::uint8_t value) override {
    inner_.writePort(address, value);
  }

 private:
  Port& inner_;
};
void BM_RegisterLoadTraced(benchmark::State& st) {
  SimulatedPort simulated;
  PassThrough device(simulated);
  DroppingSink sink(st.range(0) == 0 ? TraceFormat::text : TraceFormat::vcd);
  TracingPort tracing(st.range(0) == 2 ? static_cast<Port&>(device) : simulated, sink);
  Synthesizer synth(tracing, 888, 213, 212);
  double word = 764761876.72576;
  for (auto _ : st) {
    synth.loadReceiveWord(word);
    benchmark::DoNotOptimize(word);
  }
  st.counters["bytes/load"] =
      benchmark::Counter(static_cast<double>(sink.bytes) / static_cast<double>(st.iterations()));
}
BENCHMARK(BM_RegisterLoadTraced)->Arg(0)->Arg(1)->Arg(2);

void BM_LeadingNumber(benchmark::State& st) {
  std::string text = " 14060.125";
  for (auto _ : st) benchmark::DoNotOptimize(leadingNumber(text));
}
BENCHMARK(BM_LeadingNumber);

void BM_StrictNumber(benchmark::State& st) {
  std::string text = "14088";
  for (auto _ : st) benchmark::DoNotOptimize(strictNumber(text));
}
BENCHMARK(BM_StrictNumber);

void BM_SpacedText(benchmark::State& st) {
  double x = 14060.1 + 0.2;
  for (auto _ : st) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(spacedText(x));
  }
}
BENCHMARK(BM_SpacedText);

void BM_PlainText(benchmark::State& st) {
  double x = 14059.5;
  for (auto _ : st) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(plainText(x));
  }
}
BENCHMARK(BM_PlainText);

// One tick in RTTY with the key down through the tuning core: data-register
// read and write, key-line read, transmit load and shifted receive load.
void BM_TickRttyKeyDown(benchmark::State& st) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core(port, fields);
  port.setKeyDown(true);
  core.startUp();
  const std::uint64_t before = port.accessCount();
  for (auto _ : st) core.tick();
  benchmark::DoNotOptimize(port.synthesizer().receiveRegister());
  st.counters["accesses/tick"] = benchmark::Counter(
      static_cast<double>(port.accessCount() - before) / static_cast<double>(st.iterations()));
}
BENCHMARK(BM_TickRttyKeyDown);

// The real ports' system layers in memory, counting what would reach the
// kernel: ioctls (ppdev, GPIO) or USB transfers (FTDI). The key is held up or
// down.
struct CountingPpdev final : PpdevSystem {
  bool keyDown = false;
  std::uint8_t latch = 0;
  long calls = 0;
  int open(const char*, int) override { return 3; }
  int close(int) override { return 0; }
  int stat(const char*, struct stat*) override { return -1; }
  int ioctl(int, unsigned long request, void* argument) override {
    ++calls;
    auto* byte = static_cast<std::uint8_t*>(argument);
    if (request == PPRDATA) *byte = latch;
    if (request == PPWDATA) latch = *byte;
    if (request == PPRSTATUS) *byte = keyDown ? 0x3F : 0x7F;
    return 0;
  }
};
struct CountingGpio final : GpioSystem {
  bool keyDown = false;
  long calls = 0;
  int open(const char*, int) override { return 3; }
  int close(int) override { return 0; }
  int ioctl(int, unsigned long request, void* argument) override {
    if (request == GPIO_GET_CHIPINFO_IOCTL) {
      static_cast<gpiochip_info*>(argument)->lines = 54;
      return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL) {
      static_cast<gpio_v2_line_request*>(argument)->fd = 4;
      return 0;
    }
    ++calls;
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
      static_cast<gpio_v2_line_values*>(argument)->bits = keyDown ? 0 : 1U << pins::key;
    }
    return 0;
  }
};
struct CountingFtdi final : FtdiSystem {
  bool keyDown = false;
  long calls = 0;  // transfers, the pins' reading among them
  long bytes = 0;
  int open(int, int, const std::string&) override { return 0; }
  void setTimeouts(int, int) override {}
  int setBaudrate(int) override { return 0; }
  int setBitmode(std::uint8_t, std::uint8_t) override { return 0; }
  int writeData(const std::uint8_t*, int size) override {
    ++calls;
    bytes += size;
    return size;
  }
  int readPins(std::uint8_t& pins) override {
    ++calls;
    pins = keyDown ? 0xBF : 0xFF;
    return 0;
  }
  int close() override { return 0; }
  std::string errorString() override { return {}; }
};

// The three real ports on their counting layers: 0 ppdev, 1 GPIO, 2 FTDI.
struct CountedPort {
  explicit CountedPort(std::int64_t backend, bool keyDown) {
    std::string error;
    ppdev.keyDown = gpio.keyDown = ftdi.keyDown = keyDown;
    if (backend == 0) port = PpdevPort::open("/dev/parport0", 888, ppdev, error);
    if (backend == 1) port = GpioPort::open("/dev/gpiochip0", {}, 888, gpio, error);
    if (backend == 2) port = FtdiPort::open("", {}, 888, ftdi, error);
  }
  long calls() const { return ppdev.calls + gpio.calls + ftdi.calls; }
  CountingPpdev ppdev;
  CountingGpio gpio;
  CountingFtdi ftdi;
  std::unique_ptr<Port> port;
};

const char* const backendNames[] = {"ppdev", "gpio", "ftdi"};

// One register load on each real port: system calls (ppdev, GPIO) or USB
// transfers (FTDI) per load.
void BM_DeviceRegisterLoad(benchmark::State& st) {
  CountedPort device(st.range(0), false);
  Synthesizer synth(*device.port, 888, 213, 212);
  double word = 764761876.72576;
  synth.loadReceiveWord(word);  // the clock's first rise out of the way
  const long before = device.calls();
  for (auto _ : st) {
    synth.loadReceiveWord(word);
    benchmark::DoNotOptimize(word);
  }
  st.SetLabel(backendNames[st.range(0)]);
  st.counters["calls/load"] = benchmark::Counter(static_cast<double>(device.calls() - before) /
                                                 static_cast<double>(st.iterations()));
}
BENCHMARK(BM_DeviceRegisterLoad)->Arg(0)->Arg(1)->Arg(2);

// One RTTY tick on each real port, the key up (one load) or down (two): the
// calls or transfers per tick, and the tick's own CPU time (the system's
// share aside).
void BM_DeviceTick(benchmark::State& st) {
  CountedPort device(st.range(0), st.range(1) != 0);
  PlainFieldTexts fields;
  TuningCore core(*device.port, fields);
  core.startUp();
  core.tick();
  const long before = device.calls();
  const long bytesBefore = device.ftdi.bytes;
  for (auto _ : st) core.tick();
  st.SetLabel(std::string(backendNames[st.range(0)]) +
              (st.range(1) != 0 ? ", key down" : ", key up"));
  st.counters["calls/tick"] = benchmark::Counter(static_cast<double>(device.calls() - before) /
                                                 static_cast<double>(st.iterations()));
  if (st.range(0) == 2) {
    st.counters["bytes/tick"] =
        benchmark::Counter(static_cast<double>(device.ftdi.bytes - bytesBefore) /
                           static_cast<double>(st.iterations()));
  }
}
BENCHMARK(BM_DeviceTick)->ArgsProduct({{0, 1, 2}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
