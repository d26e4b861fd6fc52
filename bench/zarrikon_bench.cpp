#include <benchmark/benchmark.h>

#include "core/FieldTexts.h"
#include "core/FrequencyText.h"
#include "core/TuningCore.h"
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

}  // namespace

BENCHMARK_MAIN();
