#include "tests/support/reference_service.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/binaries.h"
#include "tests/support/free_port.h"

namespace kovalo::testing {
namespace {

constexpr int kLaunchAttempts = 5;
constexpr auto kStartLimit = std::chrono::seconds(15);

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// An empty environment variable counts as unset and falls through to the compiled-in value, or to
// an empty suffix if the build defines none.
std::string BuildSuffix() {
  std::string suffix = Env("KOVALO_CHECK_SUFFIX");
  if (!suffix.empty()) return suffix;
#ifdef KOVALO_CHECK_SUFFIX
  return KOVALO_CHECK_SUFFIX;
#else
  return {};
#endif
}

// Numbered(7, "txt") gives "000007.txt". An empty ext leaves the dot at the end, "000007.", which
// Requests() uses as a stem for three file names.
std::string Numbered(int n, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof name, "%06d.%s", n, ext);
  return name;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::pair<std::string, std::string>> ParseFieldLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // The line is split at its first '=' before decoding, so an encoded "%3D" cannot be mistaken
    // for the separator. A line without '=' becomes a name with an empty value.
    auto eq = line.find('=');
    std::string name = line.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    fields.emplace_back(UrlDecode(name), UrlDecode(value));
  }
  return fields;
}

}  // namespace

std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. The two digits are then skipped so that they
      // are not copied as well.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> RecordedRequest::Field(const std::string& name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::map<std::string, std::string> RecordedRequest::FieldMap() const {
  // Repeated names collapse into one entry and the order of arrival is lost; use fields where
  // either matters.
  return {fields.begin(), fields.end()};
}

std::string ServiceScriptFolder() {
  return SourceDir() + "/tests/service";
}

// suffix_ is computed from options_, so options_ must stay declared before it in the class.
ReferenceService::ReferenceService(ServiceOptions options)
    : options_(std::move(options)),
      suffix_(options_.check_suffix.empty() ? BuildSuffix() : options_.check_suffix) {
  if (state_.Path().empty()) return;
  for (int attempt = 0; attempt < kLaunchAttempts && !Running(); ++attempt) {
    // Each attempt takes a new port, since nobody knows the address yet. Start() must keep the old
    // one, because callers may already hold URLs with it.
    port_ = FreeLoopbackPort();
    if (port_ != 0) Launch();
  }
}

ReferenceService::~ReferenceService() {
  Stop();
}

bool ReferenceService::Start() {
  if (Running()) return true;
  // Without a port from the constructor there is no address to return to.
  if (port_ == 0) return false;
  // The port was ours a moment ago; another process may take it in between,
  // so try for a short while.
  for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
    if (Launch()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

bool ReferenceService::Launch() {
  const std::string scripts = ServiceScriptFolder();
  ChildLaunch launch;
  launch.program = "php";
  // Large uploads are three times their file size once encoded.
  launch.args = {"-d",
                 "post_max_size=512M",
                 "-d",
                 "memory_limit=2G",
                 "-d",
                 "max_input_vars=100000",
                 "-d",
                 "display_errors=stderr",
                 "-S",
                 "127.0.0.1:" + std::to_string(port_),
                 "-t",
                 scripts,
                 scripts + "/router.php"};
  // This folder is the only channel for queued answers and recorded requests, so the service must
  // get the same path that QueueAnswer() and Requests() use.
  launch.env = {{"KOVALO_CHECK_SUFFIX", suffix_},
                {"KOVALO_SERVICE_STATE", state_.Path()},
                {"KOVALO_SERVICE_MODE", options_.mode == ServiceMode::Demo ? "demo" : "scripted"}};
  // One worker answers requests one after the other, in arrival order.
  launch.unset_env = {"PHP_CLI_SERVER_WORKERS"};
  launch.stdout_path = state_.File("server.log");
  launch.stderr_path = state_.File("server.log");
  if (!server_.Start(launch)) return false;

  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < end) {
    if (!server_.Running()) return false;  // port taken, or php missing
    if (LoopbackPortAccepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A server that runs but did not accept connections within the limit is stopped, so that a
  // failed launch leaves no child behind for the next attempt.
  server_.Stop();
  return false;
}

void ReferenceService::Stop() {
  server_.Stop(std::chrono::seconds(5));
}

bool ReferenceService::Running() {
  return server_.Running();
}

std::string ReferenceService::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string ReferenceService::Url(const std::string& endpoint) const {
  return BaseUrl() + "/" + endpoint + ".php";
}

std::string ReferenceService::CheckValueFor(const std::string& key) const {
  // The suffix goes after the key, and the result is signed decimal text, so it may begin with
  // '-'.
  return std::to_string(SignedCrc32(key + suffix_));
}

std::int32_t SignedCrc32(const std::string& bytes) {
  // Bit by bit on purpose: an independent second opinion on the agent's own
  // checksum, not a copy of it.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    // Without the cast, a char of 0x80 or above could be sign-extended and would disturb the upper
    // 24 bits.
    crc ^= static_cast<unsigned char>(c);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only when a one is shifted out: 1 becomes 0xEDB88320, while 2 simply becomes 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // Values from 0x80000000 up turn negative, 0xFFFFFFFF becoming -1. Empty input gives 0.
  return static_cast<std::int32_t>(crc ^ 0xFFFFFFFFu);
}

bool ReferenceService::QueueAnswer(const std::string& endpoint, const std::string& body,
                                   const QueuedAnswerOptions& options) {
  const std::string folder = state_.File("queue/" + endpoint);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  // One counter serves all endpoints, so numbers in a folder may have gaps but still rise. Zero
  // padding makes name order match queue order up to 999999.
  const int n = ++queued_;
  std::string opt;
  if (options.delay.count() > 0) opt += "delay_ms=" + std::to_string(options.delay.count()) + "\n";
  if (options.status) opt += "status=" + std::to_string(*options.status) + "\n";
  if (options.cut_off) opt += "cut_off=1\n";
  // The options must be on disk before the .txt appears, or the service could take the answer
  // without them.
  if (!opt.empty() && !WriteBytes(folder + "/" + Numbered(n, "opt"), opt)) return false;
  // The service takes an answer as soon as its .txt appears: write it under a
  // name the service ignores, then rename it into place.
  const std::string hidden = folder + "/." + Numbered(n, "txt");
  if (!WriteBytes(hidden, body)) return false;
  std::filesystem::rename(hidden, folder + "/" + Numbered(n, "txt"), error);
  return !error;
}

int ReferenceService::QueuedAnswers(const std::string& endpoint) const {
  // A folder that does not exist yet sets error and yields an end iterator, so an endpoint with
  // nothing queued counts as 0.
  std::error_code error;
  int count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(state_.File("queue/" + endpoint), error)) {
    const std::string name = entry.path().filename().string();
    // Names starting with a dot are answers still being written, and .opt files only accompany an
    // answer.
    if (name.size() > 4 && name[0] != '.' && name.ends_with(".txt")) ++count;
  }
  return count;
}

std::vector<RecordedRequest> ReferenceService::Requests(const std::string& endpoint) const {
  std::vector<RecordedRequest> requests;
  const std::string folder = state_.File("requests/" + endpoint);
  // Counting starts at 1 and stops at the first number whose .meta is missing or empty, so later
  // requests stay unseen until that one is complete.
  for (int n = 1;; ++n) {
    const std::string base = folder + "/" + Numbered(n, "");
    // The .meta file is claimed first and written last of the three; a request
    // still being recorded has an empty one.
    const std::string meta = ReadBytes(base + "meta");
    if (meta.empty()) break;
    RecordedRequest request;
    request.raw = ReadBytes(base + "raw");
    request.fields = ParseFieldLines(ReadBytes(base + "post"));
    for (const auto& [name, value] : ParseFieldLines(meta)) {
      if (name == "method") request.method = value;
      if (name == "content_type") request.content_type = value;
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

std::string ReferenceService::ServerLog() const {
  return ReadBytes(state_.File("server.log"));
}

}  // namespace kovalo::testing
