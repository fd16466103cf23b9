// Figures for whole exchanges against the reference service on loopback:
//  - one upload of a large occupancy file through UPLOAD_SUB (less its
//    one-second stability pause) next to curl posting the same body;
//    peak memory of the upload over the file size;
//  - one download answer carrying 2,000 files, decoded and written.
// Usage: exchange_figures [megabytes, default 50]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "agent/exchange/envelope.h"
#include "agent/exchange/upload.h"
#include "agent/foundation/url_encode.h"
#include "agent/state/state.h"
#include "platform/files.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts to fractional seconds, whatever tick the clock uses.
double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A value of /proc/self/status in kB.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind from position 0 only tests whether the line starts with the key. strtol then skips the
    // blanks and stops at " kB". A key that is not found gives -1.
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return -1;
}

void ResetPeak() {
  // Writing 5 makes Linux set VmHWM back to the current resident size. The temporary stream is
  // closed at the end of the statement, so the reset is done before the caller goes on.
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::string OccupancyText(std::size_t bytes) {
  const std::string line = "4711;2026-12-24;2026-12-31;belegt;Z\xE4hler & Co 100%\r\n";
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  // Cuts to the exact size, so the last line may end in the middle.
  text.resize(bytes);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kovalo;
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  testing::ReferenceService service;
  if (!service.Running()) {
    std::cerr << "reference service did not start\n" << service.ServerLog();
    return 1;
  }
  // Has to be set before the first exchange so that the requests go to the local service.
  setenv("KOVALO_SERVICE_URL", service.BaseUrl().c_str(), 1);
  testing::TempFolder data;
  // Paths are joined by plain concatenation, so the closing slash is needed here and in downloads.
  FILEPATH = data.Path() + "/";
  const std::string downloads = FILEPATH + "download/";
  platform::CreateFolder(downloads);
  aConf = Assoc::New();
  aConf->s("key", "4711-ABC").s("agent", "1").s("downloads", downloads);
  AKN_ERRORS = Assoc::New();

  // Upload.
  const std::string file = data.File("frei.txt");
  {
    // The block frees this text before the memory baseline is read; otherwise it would count as
    // resident before the upload and hide part of what the upload adds.
    const std::string content = OccupancyText(megabytes << 20);
    platform::ReplaceFileWhole(file, content);
  }
  service.QueueAnswer("key20", "ok=true&agent=1&serial=4711");
  const long rss_before = StatusKb("VmRSS:");
  // Without the reset, VmHWM would still hold the peak from building the test file.
  ResetPeak();
  const auto t0 = Clock::now();
  UPLOAD_SUB(nullptr, nullptr, file, 1, "agup");
  const double agent_s = Seconds(Clock::now() - t0) - 1.0;
  // Read before curl's body is built below, which would raise the peak by more than the upload
  // did.
  const long peak = StatusKb("VmHWM:");
  const bool deleted = !platform::FileExists(file);

  // The same body, posted by curl.
  const std::string body_file = data.File("body.txt");
  {
    // Generated anew, since a successful upload has deleted the file.
    const std::string content = OccupancyText(megabytes << 20);
    std::string body = CommonRequestPart("agup", TakeRequestIdentity()) + "&dat=";
    AppendUrlEncoded(body, content);
    // len is the size of the raw content, not of its encoded form.
    body += "&filename=" + URL_ENCODE(file) + "&nr=1&len=" + std::to_string(content.size()) +
            "&id=" + IDENTIFIKATION();
    platform::ReplaceFileWhole(body_file, body);
  }
  service.QueueAnswer("key20", "ok=true&agent=1&serial=4711");
  // The empty Expect header stops curl from asking for a 100-continue before a large body, a wait
  // that would distort the comparison. Its time does include starting the shell and curl.
  const std::string curl =
      "curl -s -o /dev/null -H 'Expect:' --data-binary @" + body_file + " " + service.Url("key20");
  const auto t1 = Clock::now();
  const int curl_rc = std::system(curl.c_str());
  const double curl_s = Seconds(Clock::now() - t1);

  std::printf(
      "upload of %zu MB: agent %.2f s (file deleted: %s), curl %.2f s (rc %d), ratio %.2f\n",
      megabytes, agent_s, deleted ? "yes" : "NO", curl_s, curl_rc, agent_s / curl_s);
  // The status values are in kB: 61,440 before and 163,840 at the peak make 100 MB above 60 MB, or
  // 2.00 x for a 50 MB file.
  std::printf("upload peak memory: %.0f MB above the %.0f MB before, %.2f x the file size\n",
              (peak - rss_before) / 1024.0, rss_before / 1024.0,
              (peak - rss_before) / 1024.0 / static_cast<double>(megabytes));

  // Download of 2,000 files.
  std::string answer = "agent=1&serial=4711&files=2000";
  for (int i = 1; i <= 2000; ++i) {
    answer += "&file" + std::to_string(i) + "=buchung_" + std::to_string(i) + ".txt&txt" +
              std::to_string(i) + "=" + URL_ENCODE(OccupancyText(1024));
  }
  const auto t2 = Clock::now();
  // Decoded once on its own, so that its share of the whole cycle timed below can be told apart.
  const AssocRef decoded = QUERY_DECODE(answer);
  const double decode_s = Seconds(Clock::now() - t2);
  // Queued before the clock starts, so handing the answer to the service is not measured.
  service.QueueAnswer("key20", answer);
  LAST_DOWNLOAD = 0;
  const auto t3 = Clock::now();
  DOWNLOAD(nullptr, nullptr);
  const double download_s = Seconds(Clock::now() - t3);
  std::printf(
      "download answer with 2000 files (%.1f MB): decode %.3f s; whole cycle incl. HTTP and "
      "writing %.3f s; files written: %d\n",
      answer.size() / 1048576.0, decode_s, download_s, FILES_IN_DOWNLOAD());
  unsetenv("KOVALO_SERVICE_URL");
  // Success needs both the deleted upload file and all 2,000 downloads. The timings and curl's
  // result are only printed and do not affect the exit code.
  return deleted && FILES_IN_DOWNLOAD() == 2000 ? 0 : 1;
}
