// Soak: thousands of exchanges in one process against the reference service
// on loopback, the download and upload cycles called directly (no timer, no
// five-second wait), in turn: a download whose answer brings a booking file
// and now and then a service error, then an upload of a fresh occupancy
// file. Every 1,000 exchanges it prints resident memory and open file
// descriptors; after the first 1,000 (warm-up) both must stay flat: memory
// within 1 MB, descriptors exactly equal. Exit status 0 when they do and
// every exchange succeeded.
// Usage: kovalo_soak [exchanges, default 10000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agent/exchange/download.h"
#include "agent/exchange/upload.h"
#include "agent/foundation/url_encode.h"
#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReportEvery = 1000;
constexpr long kFlatMemoryKb = 1024;

// A value of /proc/self/status in kB.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return -1;
}

// Open descriptors, not counting the one that lists them.
int OpenDescriptors() {
  std::error_code error;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++n;
  return n - 1;
}

// The service records every request and keeps every upload, and numbers
// them by listing its folder: cleared now and then so that its own
// bookkeeping does not slow the exchanges down.
void ClearServiceRecords(const std::string& state) {
  std::error_code ignored;
  for (const char* folder : {"/requests", "/uploads"})
    std::filesystem::remove_all(state + folder, ignored);
}

struct Report {
  int exchanges;
  long rss_kb;
  int fds;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kovalo;
  const int exchanges = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  // Every exchange flushes a few files to disk, which on a real disk costs
  // milliseconds each and would be all this measures: the data folder and
  // the service's state live in memory when they can.
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm"))
    setenv("TMPDIR", "/dev/shm", 1);

  testing::ReferenceService service;
  if (!service.Running()) {
    std::fprintf(stderr, "reference service did not start\n%s", service.ServerLog().c_str());
    return 1;
  }
  setenv("KOVALO_SERVICE_URL", service.BaseUrl().c_str(), 1);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  // The upload cycle's one-second wait for a stable file size would make
  // this take hours; the file is complete before the cycle looks at it.
  platform::SetPauseForTesting([](int) {});

  testing::TempFolder data;
  FILEPATH = data.Path() + "/";
  const std::string downloads = FILEPATH + "download/";
  const std::string upload_file = FILEPATH + "upload/frei.txt";
  platform::CreateFolder(downloads);
  platform::CreateFolder(FILEPATH + "upload");
  aConf = Assoc::New();
  aConf->s("key", "4711-ABC")
      .s("agent", "1")
      .s("downloads", downloads)
      .s("uploadfile", upload_file)
      .s("uploadobjfile", "");
  AKN_ERRORS = Assoc::New();

  std::printf("soak: %d exchanges, downloads and uploads in turn, against %s, files in %s\n",
              exchanges, service.BaseUrl().c_str(), data.Path().c_str());
  std::printf("%9s %9s %5s %9s\n", "exchanges", "rss_kb", "fds", "seconds");
  std::fflush(stdout);

  int failed = 0;
  std::vector<Report> reports;
  const auto start = Clock::now();
  for (int exchange = 1; exchange <= exchanges; ++exchange) {
    // Odd exchanges download, even ones upload.
    const int n = (exchange + 1) / 2;
    if (exchange % 2 == 1) {
      std::string answer =
          "agent=1&serial=4711&files=1&file1=buchung_" + std::to_string(n % 10) +
          ".txt&txt1=" + URL_ENCODE("Buchung " + std::to_string(n) + "\r\nObjekt 7\r\n");
      const bool with_error = n % 10 == 0;
      if (with_error) answer += "&errors=E7%3DTestfehler";
      service.QueueAnswer("key20", answer);
      LAST_DOWNLOAD = 0;  // no 15-second spacing between downloads
      DOWNLOAD(nullptr, nullptr);
      if (!SERVER_OK || DOWNLOAD_OK == with_error) ++failed;
    } else {
      platform::ReplaceFileWhole(
          upload_file, "4711;2026-12-24;2026-12-31;belegt;Runde " + std::to_string(n) + "\r\n");
      UPLOAD(nullptr, nullptr);
      if (!SERVER_OK || !UPLOAD_OK || platform::FileExists(upload_file)) ++failed;
    }
    // The tick hands the collected text to the notification box and empties it.
    MELDUNGSTEXT.clear();

    if (exchange % kReportEvery == 0 || exchange == exchanges) {
      ClearServiceRecords(service.StateFolder());
      const Report report{exchange, StatusKb("VmRSS:"), OpenDescriptors()};
      reports.push_back(report);
      std::printf("%9d %9ld %5d %9.1f\n", exchange, report.rss_kb, report.fds,
                  std::chrono::duration<double>(Clock::now() - start).count());
      std::fflush(stdout);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  unsetenv("KOVALO_SERVICE_URL");

  // The first report ends the warm-up.
  long rss_min = reports.front().rss_kb, rss_max = rss_min;
  int fds_min = reports.front().fds, fds_max = fds_min;
  for (const Report& r : reports) {
    rss_min = std::min(rss_min, r.rss_kb);
    rss_max = std::max(rss_max, r.rss_kb);
    fds_min = std::min(fds_min, r.fds);
    fds_max = std::max(fds_max, r.fds);
  }
  const bool flat = rss_max - rss_min <= kFlatMemoryKb && fds_min == fds_max;
  std::printf(
      "soak: %d exchanges in %.1f s (%.2f ms each), %d failed; after warm-up resident memory "
      "%ld..%ld kB (spread %ld kB, limit %ld), descriptors %d..%d: %s\n",
      exchanges, seconds, 1000.0 * seconds / exchanges, failed, rss_min, rss_max, rss_max - rss_min,
      kFlatMemoryKb, fds_min, fds_max, flat ? "flat" : "NOT FLAT");
  return flat && failed == 0 ? 0 : 1;
}
