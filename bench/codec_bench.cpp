// Throughput of the exchange codecs on inputs shaped like the real traffic:
// occupancy files (CR LF lines, umlauts) on the way up, a download answer
// with many files on the way down.
//
//   codec_bench [benchmark flags]
//   codec_bench --write-inputs=DIR   writes the same inputs as files for a
//                                    comparison run (see codec_vs_php.sh)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "agent/exchange/decode.h"
#include "agent/foundation/url_encode.h"

namespace {

// A deterministic occupancy-like text of at least `bytes` bytes.
std::string OccupancyText(std::size_t bytes) {
  // Some names are split in two because a hex escape takes in every hex digit that follows: the d
  // and e of "der" would otherwise join \xF6.
  static const char* const kNames[] = {"M\xFCller",
                                       "Schr\xF6"
                                       "der",
                                       "Gro\xDF",
                                       "Wei\xDF",
                                       "B\xE4"
                                       "cker",
                                       "Lange",
                                       "Sch\xE4"
                                       "fer",
                                       "Kr\xFCger"};
  static const char* const kObjects[] = {"Ferienwohnung Seeblick", "Haus am Deich",
                                         "Appartement K\xFCste 3", "Fewo \xC4hrenfeld",
                                         "Zimmer \"Gr\xFCn\" & Garten"};
  std::string out;
  // A line is shorter than 256 bytes, so the last one can overshoot the target without making the
  // string grow again.
  out.reserve(bytes + 256);
  unsigned state = 12345;
  for (int line = 0; out.size() < bytes; ++line) {
    // Unsigned arithmetic wraps by definition, so the fixed start value yields the same text on
    // each run. Changing either would make results incomparable with earlier ones.
    state = state * 1103515245u + 12345u;
    char buf[256];
    // Days stop at 28, so the date exists in whichever month is drawn.
    const int day = 1 + static_cast<int>(state % 28);
    const int month = 1 + static_cast<int>((state >> 8) % 12);
    // The second date is the same day one month on, with December wrapping to 01 in the same year.
    // The first state is 3554416254, which gives 19.07.2025, 19.08.2025, status B, Krüger,
    // Schröder, Haus am Deich and 404,89 EUR.
    std::snprintf(buf, sizeof buf, "%d;%02d.%02d.2025;%02d.%02d.2025;%c;%s, %s;%s;%d,%02d EUR\r\n",
                  4711 + line % 97, day, month, day, (month % 12) + 1, "BFR"[state % 3],
                  kNames[(state >> 4) % 8], kNames[(state >> 12) % 8], kObjects[(state >> 16) % 5],
                  static_cast<int>(state % 900) + 50, static_cast<int>((state >> 20) % 100));
    out += buf;
  }
  return out;
}

// A download answer with `files` files of roughly `file_bytes` raw bytes.
std::string DownloadAnswer(int files, std::size_t file_bytes) {
  const std::string content = OccupancyText(file_bytes);
  // Encoded once and repeated for each file, so building the answer costs little beside its size.
  const std::string encoded = kovalo::URL_ENCODE(content);
  std::string rx = "agent=1&serial=4711&errors=&files=" + std::to_string(files);
  // The 40 bytes cover the names around each content: for file 2000 they take 10 + 16 + 9 = 35.
  rx.reserve(static_cast<std::size_t>(files) * (encoded.size() + 40));
  for (int k = 1; k <= files; ++k) {
    rx += "&file" + std::to_string(k) + "=buchung_" + std::to_string(k) + ".txt";
    rx += "&txt" + std::to_string(k) + "=";
    rx += encoded;
  }
  return rx;
}

// 10 << 20 is 10,485,760 bytes. The answer below carries about 2000 x 7400 = 14.8 million bytes
// before encoding.
constexpr std::size_t kOccupancyBytes = 10u << 20;
constexpr int kAnswerFiles = 2000;
constexpr std::size_t kAnswerFileBytes = 7400;

const std::string& Occupancy() {
  // Built on first use and kept, so the benchmarks and the file output share one text. The
  // benchmarks fetch it before their loop, which keeps the building out of the measured time.
  static const std::string text = OccupancyText(kOccupancyBytes);
  return text;
}

const std::string& EncodedOccupancy() {
  static const std::string text = kovalo::URL_ENCODE(Occupancy());
  return text;
}

const std::string& Answer() {
  static const std::string text = DownloadAnswer(kAnswerFiles, kAnswerFileBytes);
  return text;
}

void BM_UrlEncode(benchmark::State& state) {
  const std::string& in = Occupancy();
  // DoNotOptimize keeps the compiler from dropping a result that nobody reads.
  for (auto _ : state) benchmark::DoNotOptimize(kovalo::URL_ENCODE(in));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_UrlEncode)->Unit(benchmark::kMillisecond);

void BM_AppendUrlEncoded(benchmark::State& state) {
  const std::string& in = Occupancy();
  for (auto _ : state) {
    // A fresh string in each round makes its growth part of the measurement, as when a request
    // body is built from its short head.
    std::string out = "anf=agup&dat=";
    kovalo::AppendUrlEncoded(out, in);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_AppendUrlEncoded)->Unit(benchmark::kMillisecond);

void BM_UrlDecode(benchmark::State& state) {
  const std::string& in = EncodedOccupancy();
  for (auto _ : state) benchmark::DoNotOptimize(kovalo::URL_DECODE(in));
  // The rate counts encoded bytes, whereas BM_UrlEncode counts raw ones, so the two figures are
  // not directly comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_UrlDecode)->Unit(benchmark::kMillisecond);

// The whole decoding of one answer with 2,000 files, nothing else.
void BM_QueryDecode2000Files(benchmark::State& state) {
  const std::string& in = Answer();
  for (auto _ : state) benchmark::DoNotOptimize(kovalo::QUERY_DECODE(in));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  // Decimal megabytes, not units of 1,048,576 bytes.
  state.counters["answer_MB"] = static_cast<double>(in.size()) / 1e6;
}
BENCHMARK(BM_QueryDecode2000Files)->Unit(benchmark::kMillisecond);

bool WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the CR LF pairs and ANSI bytes exactly as the benchmarks see them.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  static const char kFlag[] = "--write-inputs=";
  for (int k = 1; k < argc; ++k) {
    // sizeof counts the terminating zero, hence the - 1: the first 15 characters are compared and
    // the folder name starts right behind them.
    if (std::strncmp(argv[k], kFlag, sizeof kFlag - 1) == 0) {
      const std::string dir = argv[k] + sizeof kFlag - 1;
      // Stops at the first file that fails. The folder must exist already, as nothing here creates
      // it.
      const bool ok = WriteFile(dir + "/occupancy.txt", Occupancy()) &&
                      WriteFile(dir + "/occupancy.enc", EncodedOccupancy()) &&
                      WriteFile(dir + "/answer.txt", Answer());
      return ok ? 0 : 1;
    }
  }
  // Comes after the search for our own flag, which the library does not know and would report as
  // unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
