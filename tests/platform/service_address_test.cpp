// KOVALO_SERVICE_URL may point the programs at https anywhere and at plain
// http only on this computer; the customer key never leaves it in clear.
#include "platform/service_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/env_override.h"
#include "tests/support/stderr_capture.h"

namespace {

using kovalo::testing::EnvOverride;
using kovalo::testing::StderrCapture;
using platform::AcceptedServiceBase;
using platform::IsLoopbackUrl;
using platform::ServiceAddress;

TEST(ServiceAddressRule, HttpsAnywhereHttpOnlyToThisComputer) {
  struct Case {
    const char* value;
    std::optional<std::string> base;  // nothing: refused
  };
  const Case cases[] = {
      // https to any well-formed host
      {"https://service.example.com", "https://service.example.com"},
      {"https://service.example.com:8443", "https://service.example.com:8443"},
      {"https://203.0.113.7", "https://203.0.113.7"},
      {"https://[2001:db8::1]:443", "https://[2001:db8::1]:443"},
      {"HTTPS://Staging.Example.com/", "https://Staging.Example.com"},
      // plain http to loopback only
      {"http://127.0.0.1:8420", "http://127.0.0.1:8420"},
      {"http://127.0.0.1:8420/", "http://127.0.0.1:8420"},
      {"http://127.255.3.4", "http://127.255.3.4"},
      {"http://localhost:8420", "http://localhost:8420"},
      {"http://LocalHost", "http://LocalHost"},
      {"http://[::1]:8420", "http://[::1]:8420"},
      {"HTTP://127.0.0.1", "http://127.0.0.1"},
      // plain http elsewhere
      {"http://service.example.com", std::nullopt},
      {"http://203.0.113.7:8420", std::nullopt},
      {"http://128.0.0.1", std::nullopt},
      {"http://126.255.255.255", std::nullopt},
      {"http://0.0.0.0:8420", std::nullopt},
      {"http://[::2]", std::nullopt},
      {"http://[::ffff:7f00:1]", std::nullopt},
      {"http://localhost.example.com", std::nullopt},
      {"http://127.0.0.1.example.com", std::nullopt},
      // spellings of an address that parsers read differently
      {"http://0127.0.0.1", std::nullopt},  // octal 87 to some
      {"http://127.1", std::nullopt},
      {"http://2130706433", std::nullopt},
      {"http://0x7f.0.0.1", std::nullopt},
      {"http://127.0.0.256", std::nullopt},
      {"http://127.0.0.1.", std::nullopt},
      // user information makes one host look like another
      {"http://127.0.0.1@evil.example", std::nullopt},
      {"http://127.0.0.1:8420@evil.example", std::nullopt},
      {"https://user:secret@service.example.com", std::nullopt},
      {"http://evil.example@127.0.0.1", std::nullopt},
      {"http://127.0.0.1\\@evil.example", std::nullopt},
      // paths, queries, fragments
      {"http://127.0.0.1:8420/api", std::nullopt},
      {"https://service.example.com/x/", std::nullopt},
      {"http://127.0.0.1:8420?x=1", std::nullopt},
      {"http://127.0.0.1#x", std::nullopt},
      // other schemes and malformed values
      {"ftp://127.0.0.1", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"httpx://127.0.0.1", std::nullopt},
      {"127.0.0.1:8420", std::nullopt},
      {"//127.0.0.1", std::nullopt},
      {"http://", std::nullopt},
      {"https://", std::nullopt},
      {"http://:8420", std::nullopt},
      {"http://127.0.0.1:", std::nullopt},
      {"http://127.0.0.1:0", std::nullopt},
      {"http://127.0.0.1:65536", std::nullopt},
      {"http://127.0.0.1:84x0", std::nullopt},
      {"http://127.0.0.1:8420:1", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://[::1]x", std::nullopt},
      {"http://[::1%25lo]", std::nullopt},
      {"http:// 127.0.0.1", std::nullopt},
      {"http://127.0.0.1 ", std::nullopt},
      {"https://service..example.com", std::nullopt},
      {"https://b\xC3\xBCro.example", std::nullopt},
      {"http://127.0.0.1\r\nHost: evil.example", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(AcceptedServiceBase(c.value), c.base);
  }
}

TEST(ServiceAddressRule, LoopbackUrls) {
  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8420/key20.php", true},
      {"https://localhost/hilfe.php?t=agent", true},
      {"http://[::1]:8420/ext20.php", true},
      {"http://127.0.0.9", true},
      {"https://service.example.com/key20.php", false},
      {"http://0.0.0.0:8420/key20.php", false},
      {"http://evil.example@127.0.0.1/key20.php", false},
      {"http://127.0.0.1@evil.example/key20.php", false},
      {"127.0.0.1/key20.php", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsLoopbackUrl(c.url), c.loopback);
  }
}

class ServiceUrlEnv : public ::testing::Test {
 protected:
  void Use(const char* value) {
    env_.Set("KOVALO_SERVICE_URL", value ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  EnvOverride env_;
};

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST_F(ServiceUrlEnv, AcceptedValueReplacesSchemeAndHost) {
  Use(nullptr);
  const std::string built_in = ServiceAddress("https", "/key20.php");
  ASSERT_EQ(built_in.rfind("https://", 0), 0u) << built_in;
  StderrCapture capture;
  Use("http://127.0.0.1:9431/");
  EXPECT_EQ(ServiceAddress("https", "/key20.php"), "http://127.0.0.1:9431/key20.php");
  Use("https://staging.example.com");
  EXPECT_EQ(ServiceAddress("http", "/ext20.php"), "https://staging.example.com/ext20.php");
  Use("");
  EXPECT_EQ(ServiceAddress("https", "/key20.php"), built_in);
  EXPECT_EQ(capture.Text(), "") << "nothing to say about accepted or empty values";
}

TEST_F(ServiceUrlEnv, RefusedValueIsIgnoredWithOneLine) {
  Use(nullptr);
  const std::string built_in = ServiceAddress("https", "/key20.php");
  StderrCapture capture;
  Use("http://service.example.com");
  for (int request = 0; request < 3; ++request)
    EXPECT_EQ(ServiceAddress("https", "/key20.php"), built_in);
  // A value with a line break still makes one line.
  Use("http://127.0.0.1@evil.example\nsecond");
  EXPECT_EQ(ServiceAddress("https", "/key20.php"), built_in);
  const std::string said = capture.Text();
  EXPECT_EQ(Lines(said), 2) << said;
  EXPECT_NE(said.find("KOVALO_SERVICE_URL=http://service.example.com ignored"), std::string::npos)
      << said;
  EXPECT_NE(said.find("KOVALO_SERVICE_URL=http://127.0.0.1@evil.example?second ignored"),
            std::string::npos)
      << said;
}

}  // namespace
