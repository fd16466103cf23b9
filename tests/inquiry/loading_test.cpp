// libKOVALO.so as the product's programs meet it: loaded by path, NACHFRAGE
// found by name, and nothing of ours or of the window toolkit behind it.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "inquiry/kovalo_inquiry.h"
#include "tests/support/reference_service.h"

namespace {

using kovalo::testing::ReferenceService;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Examines the built library from outside in two ways. One test loads it with dlopen, calls
// NACHFRAGE through the looked-up pointer and compares the answer and the recorded request with a
// local reference service. The others run nm and readelf on the file through CommandOutput and
// search the listing, without loading it.
std::string LibraryPath() {
  return std::string(KOVALO_BINARY_DIR) + "/inquiry/libKOVALO.so";
}

// unique_ptr skips its deleter for a null handle, so a failed dlopen leads to no dlclose.
struct LibraryCloser {
  void operator()(void* handle) const { ::dlclose(handle); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

struct PipeCloser {
  void operator()(FILE* pipe) const { ::pclose(pipe); }
};

// The standard output of a shell command; nothing when it could not run or
// ended with an error.
std::optional<std::string> CommandOutput(const std::string& command) {
  // popen starts a shell, so a missing tool normally still gives a pipe here; it shows up as a
  // non-zero exit status at pclose.
  FILE* raw = ::popen(command.c_str(), "r");
  if (raw == nullptr) return std::nullopt;
  std::unique_ptr<FILE, PipeCloser> pipe(raw);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, raw)) > 0;) out.append(buffer, n);
  // release() hands the pipe over before it is closed, so PipeCloser doesn't close it a second
  // time. Closing it here is what yields the exit status.
  const int status = ::pclose(pipe.release());
  if (status != 0) return std::nullopt;
  return out;
}

// Keeps blanks in the path from splitting the shell argument. The path itself must contain no
// single quote.
std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

TEST(InquiryLoading, NachfrageFoundByNameAnswers) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  ::setenv("KOVALO_SERVICE_URL", service.BaseUrl().c_str(), 1);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);

  // RTLD_NOW resolves the functions at once, so an unresolved one fails here rather than in the
  // middle of a call.
  Library library(::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto nachfrage = reinterpret_cast<kovalo_nachfrage_fn>(::dlsym(library.get(), "NACHFRAGE"));
  ASSERT_NE(nachfrage, nullptr) << ::dlerror();

  // The explicit length keeps the zero byte and what follows: 4 + 2 + 1 + 4 = 11. Without it the
  // string would end after 6 characters, and a cut at the zero byte would go unnoticed.
  const std::string queued("frei\r\n\0Rest", 11);
  ASSERT_TRUE(service.QueueAnswer("ext20", queued));
  size_t length = 0;
  char* answer = nachfrage("4711", "01.08.2024", "15.08.2024", "A-17", &length);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(std::string(answer, length), queued);
  // What the library allocated, the caller's free() releases (checked by
  // the sanitizer builds and valgrind).
  ::free(answer);

  // length still holds 11 from the call before, so the zero expected next must have been written
  // by this call.
  EXPECT_EQ(nachfrage(nullptr, "01.08.2024", "15.08.2024", "A-17", &length), nullptr);
  EXPECT_EQ(length, 0u);

  const auto requests = service.Requests("ext20");
  // Counted after both calls: a single request means the one with the null argument never reached
  // the service.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, "obj=4711&von=01.08.2024&bis=15.08.2024&vorgang=A-17");
}

TEST(InquiryLoading, ExportsNachfrageOnly) {
  const auto listing = CommandOutput("nm -D --defined-only " + Quoted(LibraryPath()));
  ASSERT_TRUE(listing.has_value()) << "nm could not read " << LibraryPath();
  std::set<std::string> names;
  std::istringstream lines(*listing);
  for (std::string line; std::getline(lines, line);) {
    // "address type name", the address missing for some kinds.
    const auto last_blank = line.find_last_of(' ');
    // Takes the text after the last blank, so "0000000000001a20 T NACHFRAGE" gives "NACHFRAGE"
    // with or without the address.
    if (last_blank != std::string::npos) names.insert(line.substr(last_blank + 1));
  }
  EXPECT_THAT(names, ElementsAre("NACHFRAGE")) << *listing;
}

TEST(InquiryLoading, NeedsNoWindowToolkit) {
  const auto dynamic = CommandOutput("readelf -d " + Quoted(LibraryPath()));
  ASSERT_TRUE(dynamic.has_value()) << "readelf could not read " << LibraryPath();
  std::set<std::string> toolkit;
  std::istringstream lines(*dynamic);
  for (std::string line; std::getline(lines, line);) {
    // NEEDED entries name the libraries this one asks for directly; what those load in turn is not
    // listed.
    if (line.find("(NEEDED)") == std::string::npos) continue;
    for (const char* part : {"Qt", "xcb", "X11", "GL", "gtk", "wayland"}) {
      if (line.find(part) != std::string::npos) toolkit.insert(line);
    }
  }
  EXPECT_THAT(toolkit, IsEmpty()) << *dynamic;
}

}  // namespace
