// Figures for download answers with many files, driven by bench/scale-figures:
//
//   scale_figures write DIR        writes answer-N.txt for each size N (for PHP)
//   scale_figures decode           QUERY_DECODE at each size, best of three
//   scale_figures cycle            one whole download cycle at each size (HTTP on
//                                  loopback, decoding, checks, lookups, log,
//                                  writing the files), best of three
//   scale_figures memory [MB]      peak memory of decoding, and of one whole
//                                  cycle, for answers of about MB megabytes
//                                  (default 100) in three shapes: one big
//                                  file, files of 8 kB, short entries
//
// KOVALO_BENCH_RAW_MALLOC=1 leaves the allocator as it comes instead of
// setting it up as the agent does at start-up (for comparison).
//
// decode and cycle print one line per size: files, answer bytes, then CPU
// and wall-clock seconds, each the best of three runs after a warm-up run
// (on a busy machine the CPU time is the steadier figure; the cycle's
// wall-clock time also holds the service's side and the flush to disk).
// Sizes: 2,000, 20,000 and 100,000 files of short entries, the shape that
// shows whether lookups scan every entry.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "agent/foundation/url_encode.h"
#include "agent/state/state.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSizes[] = {2000, 20000, 100000};
constexpr int kRuns = 3;

// CPU and wall-clock seconds of one run.
struct Took {
  double cpu = 0;
  double wall = 0;
};

Took Time(const std::function<void()>& work) {
  const std::clock_t c0 = std::clock();
  const auto t0 = Clock::now();
  work();
  return {static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC,
          std::chrono::duration<double>(Clock::now() - t0).count()};
}

std::string Head(int files) {
  return "agent=1&serial=4711&files=" + std::to_string(files);
}

// The short entries files come with in the scaling figures.
std::string ShortAnswer(int files) {
  std::string rx = Head(files);
  rx.reserve(static_cast<std::size_t>(files) * 64);
  for (int k = 1; k <= files; ++k) {
    const std::string n = std::to_string(k);
    rx += "&file" + n + "=buchung_" + n + ".txt&txt" + n + "=Zeile+1%0D%0AZeile+2%0D%0A";
  }
  return rx;
}

// An answer of about `bytes` bytes whose files carry `file_bytes` of
// occupancy-like content each (encoded, so about 1.4 times that on the wire).
std::string ContentAnswer(std::size_t bytes, std::size_t file_bytes) {
  const std::string line = "4711;24.12.2026;31.12.2026;B;M\xFCller, Gro\xDF;Haus am Deich\r\n";
  std::string content;
  while (content.size() < file_bytes) content += line;
  content.resize(file_bytes);
  const std::string encoded = kovalo::URL_ENCODE(content);
  const int files = static_cast<int>(std::max<std::size_t>(1, bytes / (encoded.size() + 30)));
  std::string rx = Head(files);
  rx.reserve(static_cast<std::size_t>(files) * (encoded.size() + 40));
  for (int k = 1; k <= files; ++k) {
    const std::string n = std::to_string(k);
    rx += "&file" + n + "=buchung_" + n + ".txt&txt" + n + "=";
    rx += encoded;
  }
  return rx;
}

int IntArg(int argc, char** argv, int at, int def) {
  return argc > at ? std::atoi(argv[at]) : def;
}

// A value of /proc/self/status in kB.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return -1;
}

// Sets the peak (VmHWM) back to the current resident size.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

// Resident memory added at the peak of `work`, in bytes.
double PeakAbove(const std::function<void()>& work) {
  const long before = StatusKb("VmRSS:");
  ResetPeak();
  work();
  return (StatusKb("VmHWM:") - before) * 1024.0;
}

// The best of three runs after one more that is not counted: the first run
// in a process finds no memory to reuse, unlike every later exchange.
Took BestOf(const std::function<Took()>& run) {
  run();
  Took best = run();
  for (int k = 1; k < kRuns; ++k) {
    const Took took = run();
    best.cpu = std::min(best.cpu, took.cpu);
    best.wall = std::min(best.wall, took.wall);
  }
  return best;
}

int WriteAnswers(const std::string& dir) {
  for (int files : kSizes) {
    if (!kovalo::testing::WriteBytes(dir + "/answer-" + std::to_string(files) + ".txt",
                                     ShortAnswer(files))) {
      std::cerr << "cannot write into " << dir << "\n";
      return 1;
    }
  }
  return 0;
}

int Decode() {
  for (int files : kSizes) {
    const std::string rx = ShortAnswer(files);
    std::size_t entries = 0;
    const Took best = BestOf([&] {
      kovalo::AssocRef decoded;
      const Took took = Time([&] { decoded = kovalo::QUERY_DECODE(rx); });
      entries = static_cast<std::size_t>(decoded->len());
      return took;
    });
    if (entries != 3 + 2 * static_cast<std::size_t>(files)) {
      std::cerr << "decoding " << files << " files gave " << entries << " entries\n";
      return 1;
    }
    std::printf("%d\t%zu\t%.6f\t%.6f\n", files, rx.size(), best.cpu, best.wall);
  }
  return 0;
}

// The agent state a download cycle needs, against a service on loopback.
class CycleSetup {
 public:
  bool Ready() {
    if (!service_.Running()) {
      std::cerr << "reference service did not start\n" << service_.ServerLog();
      return false;
    }
    setenv("KOVALO_SERVICE_URL", service_.BaseUrl().c_str(), 1);
    kovalo::FILEPATH = data_.Path() + "/";
    kovalo::aConf = kovalo::Assoc::New();
    kovalo::aConf->s("key", "4711-ABC").s("agent", "1");
    kovalo::AKN_ERRORS = kovalo::Assoc::New();
    return true;
  }

  // The service's next answer, and a fresh download folder for it.
  void Prepare(const std::string& rx) {
    downloads_ = data_.File("download-" + std::to_string(++folders_)) + "/";
    platform::CreateFolder(downloads_);
    kovalo::aConf->s("downloads", downloads_);
    service_.QueueAnswer("key20", rx);
  }

  // One cycle after Prepare; false when the files did not all arrive.
  bool Run(int files, Took* took = nullptr) {
    kovalo::LAST_DOWNLOAD = 0;
    const Took t = Time([] { kovalo::DOWNLOAD(nullptr, nullptr); });
    if (took) *took = t;
    const bool all = kovalo::FILES_IN_DOWNLOAD() == files && kovalo::DOWNLOAD_OK;
    std::filesystem::remove_all(downloads_);
    return all;
  }

 private:
  kovalo::testing::ReferenceService service_;
  kovalo::testing::TempFolder data_{"kovalo-scale"};
  int folders_ = 0;
  std::string downloads_;
};

int Cycle() {
  CycleSetup setup;
  if (!setup.Ready()) return 1;
  for (int files : kSizes) {
    const std::string rx = ShortAnswer(files);
    bool failed = false;
    const Took best = BestOf([&] {
      setup.Prepare(rx);
      Took took;
      failed = !setup.Run(files, &took) || failed;
      return took;
    });
    if (failed) {
      std::cerr << "a cycle with " << files << " files did not write them all\n";
      return 1;
    }
    std::printf("%d\t%zu\t%.6f\t%.6f\n", files, rx.size(), best.cpu, best.wall);
  }
  return 0;
}

// One shape per process: the heap a shape leaves behind would hide part of
// the next one's peak.
int Memory(std::size_t megabytes, const std::string& shape) {
  if (!ResetPeak()) {
    std::cerr << "this kernel cannot reset the peak memory figure\n";
    return 1;
  }
  const std::size_t bytes = megabytes * 1000000;
  std::string rx;
  const char* what = nullptr;
  bool cycle = true;
  if (shape == "one") {
    what = "one file";
    rx = ContentAnswer(bytes, bytes * 10 / 14);
  } else if (shape == "files") {
    what = "files of 8 kB";
    rx = ContentAnswer(bytes, 8192);
  } else if (shape == "short") {
    what = "short entries";
    rx = ShortAnswer(static_cast<int>(bytes / 62));
    cycle = false;  // writing a million and a half files would measure the disk
  } else {
    // This program by its own path: in the shell, /proc/self/exe is the shell.
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) {
      std::cerr << "cannot find this program: " << ec.message() << "\n";
      return 1;
    }
    for (const char* each : {"one", "files", "short"}) {
      const std::string command = "'" + self + "' memory " + std::to_string(megabytes) + " " + each;
      if (std::system(command.c_str()) != 0) return 1;
    }
    return 0;
  }

  CycleSetup setup;
  if (!setup.Ready()) return 1;
  const double size = static_cast<double>(rx.size());
  const double decode = PeakAbove([&] { kovalo::QUERY_DECODE(rx); });
  std::printf("%-14s %6.1f MB answer: decoding peaks %6.1f MB above the start (%.2f x)", what,
              size / 1e6, decode / 1e6, decode / size);
  if (cycle) {
    const int files = std::atoi(rx.c_str() + rx.find("files=") + 6);
    bool all = false;
    setup.Prepare(rx);
    const double whole = PeakAbove([&] { all = setup.Run(files); });
    std::printf("; whole cycle %6.1f MB (%.2f x)%s", whole / 1e6, whole / size,
                all ? "" : " FILES MISSING");
  }
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("KOVALO_BENCH_RAW_MALLOC")) platform::KeepFreedMemory();
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "write" && argc > 2) return WriteAnswers(argv[2]);
  if (what == "decode") return Decode();
  if (what == "cycle") return Cycle();
  if (what == "memory") {
    return Memory(static_cast<std::size_t>(IntArg(argc, argv, 2, 100)), argc > 3 ? argv[3] : "");
  }
  std::cerr << "usage: scale_figures write DIR | decode | cycle | memory [MB [one|files|short]]\n";
  return 2;
}
