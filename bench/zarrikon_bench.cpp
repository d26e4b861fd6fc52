#include <benchmark/benchmark.h>

#include "core/FieldTexts.h"
#include "core/FrequencyText.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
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
