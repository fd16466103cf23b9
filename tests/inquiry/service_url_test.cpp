// KOVALO_SERVICE_URL as the product's programs meet it through NACHFRAGE:
// plain http is taken only for this computer; any other value is ignored
// with one line on standard error, and no request goes where it names.
#include "inquiry/kovalo_inquiry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/env_override.h"
#include "tests/support/reference_service.h"
#include "tests/support/stderr_capture.h"

namespace {

using kovalo::testing::EnvOverride;
using kovalo::testing::ReferenceService;
using kovalo::testing::StderrCapture;

std::string Ask() {
  size_t length = 0;
  char* answer = NACHFRAGE("4711", "01.08.2024", "15.08.2024", "A-17", &length);
  if (answer == nullptr) return "(rejected)";
  std::string text(answer, length);
  kovalo_inquiry_free(answer);
  return text;
}

TEST(InquiryServiceUrl, PlainHttpOnlyToThisComputer) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  EnvOverride env;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    env.Set(name, std::nullopt);
  const std::string port = std::to_string(service.Port());

  // Each of these would reach the service on this computer if it were taken
  // as written: 0.0.0.0 connects to the local host, and curl sends the
  // second one to 127.0.0.1 with "evil.invalid" as a user name.
  for (const std::string& refused :
       {"http://0.0.0.0:" + port, "http://evil.invalid@127.0.0.1:" + port}) {
    SCOPED_TRACE(refused);
    ASSERT_TRUE(service.QueueAnswer("ext20", "frei"));
    const size_t before = service.Requests("ext20").size();
    env.Set("KOVALO_SERVICE_URL", refused);
    StderrCapture capture;
    const std::string answer = Ask();
    const std::string said = capture.Text();
    EXPECT_NE(answer, "frei");
    EXPECT_EQ(service.Requests("ext20").size(), before) << "the request went where the value named";
    EXPECT_EQ(said, "KOVALO_SERVICE_URL=" + refused +
                        " ignored: it may name https://host[:port], or http:// for this computer "
                        "only (127.x.x.x, [::1], localhost); using the built-in service address\n");
    // Take the queued answer back out through the service's own address.
    env.Set("KOVALO_SERVICE_URL", service.BaseUrl());
    ASSERT_EQ(Ask(), "frei");
  }

  // The same port by a loopback name is taken, and quietly.
  env.Set("KOVALO_SERVICE_URL", "http://localhost:" + port);
  ASSERT_TRUE(service.QueueAnswer("ext20", "belegt"));
  StderrCapture capture;
  EXPECT_EQ(Ask(), "belegt");
  EXPECT_EQ(capture.Text(), "");
}

}  // namespace
