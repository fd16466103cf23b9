// scripts/sign-windows on a program of the Windows build: a certificate of
// a real authority signs only with a time stamp, so that the signatures
// outlive it; only the throw-away authority of `build-windows --sign-check`
// signs without one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/wine/wine_run.h"

namespace {

using kovalo::testing::ReadBytes;
using kovalo::testing::TempFolder;
using kovalo::testing::WriteBytes;

bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A code-signing certificate issued by an authority of that name, as
// sign.pfx with its password in `password`.
bool MakeCertificate(const TempFolder& dir, const std::string& authority) {
  const std::string in = "cd '" + dir.Path() + "' && ";
  const std::string commands =
      in +
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=" +
      authority +
      "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign && " +
      "openssl req -newkey rsa:2048 -nodes -keyout sign.key -out sign.csr -subj '/CN=Signer' && " +
      "printf 'extendedKeyUsage=codeSigning\\n' >sign.ext && " +
      "openssl x509 -req -in sign.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
      "-extfile sign.ext -out sign.pem && printf 'pw-4711\\n' >password && " +
      "openssl pkcs12 -export -inkey sign.key -in sign.pem -certfile ca.pem "
      "-passout file:password -out sign.pfx";
  return std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0;
}

struct Signed {
  std::optional<int> status;
  std::string err;
};

Signed Sign(const TempFolder& dir, const std::string& file, const std::string& timestamp_url) {
  kovalo::testing::ChildLaunch launch;
  launch.program = std::string(KOVALO_SOURCE_DIR) + "/scripts/sign-windows";
  launch.args = {file};
  launch.env = {{"KOVALO_SIGN_PFX", dir.File("sign.pfx")},
                {"KOVALO_SIGN_PASSWORD_FILE", dir.File("password")}};
  if (timestamp_url.empty()) {
    launch.unset_env = {"KOVALO_SIGN_TIMESTAMP_URL"};
  } else {
    launch.env.emplace_back("KOVALO_SIGN_TIMESTAMP_URL", timestamp_url);
  }
  launch.stderr_path = dir.File("err");
  kovalo::testing::ChildProcess child;
  Signed result;
  if (child.Start(launch)) result.status = child.Wait(std::chrono::seconds(120));
  result.err = ReadBytes(dir.File("err"));
  return result;
}

TEST(SignWindows, ARealCertificateSignsOnlyWithATimeStamp) {
  const std::string program = kovalo::wine::WindowsFile("tests/windows/helpers/marker.exe");
  if (!std::filesystem::exists(program))
    GTEST_SKIP() << "no " << program << " (scripts/build-windows)";
  if (!Have("openssl") || !Have("osslsigncode")) GTEST_SKIP() << "needs openssl and osslsigncode";
  struct Case {
    const char* what;
    const char* authority;
    std::string timestamp_url;
    bool signs;
  };
  const Case cases[] = {
      {"a real authority without a time stamp", "Example Trust Code Signing CA", "", false},
      // Port 9 (discard) answers nothing: a time stamp that fails fails the signing.
      {"a real authority, the time-stamp server unreachable", "Example Trust Code Signing CA",
       "http://127.0.0.1:9/", false},
      {"the throw-away authority of --sign-check", "Kovalo Sign Check CA", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("kovalo-sign");
    ASSERT_TRUE(MakeCertificate(dir, c.authority));
    const std::string file = dir.File("marker.exe");
    const std::string unsigned_program = ReadBytes(program);
    ASSERT_TRUE(WriteBytes(file, unsigned_program));

    const Signed result = Sign(dir, file, c.timestamp_url);
    ASSERT_TRUE(result.status.has_value());
    const bool verified = std::system(("osslsigncode verify -CAfile '" + dir.File("ca.pem") +
                                       "' -in '" + file + "' >/dev/null 2>&1")
                                          .c_str()) == 0;
    if (c.signs) {
      EXPECT_EQ(*result.status, 0) << result.err;
      EXPECT_TRUE(verified);
    } else {
      EXPECT_NE(*result.status, 0);
      EXPECT_EQ(ReadBytes(file), unsigned_program) << "left as it was";
      EXPECT_FALSE(std::filesystem::exists(file + ".signing"));
      if (c.timestamp_url.empty()) {
        EXPECT_NE(result.err.find("KOVALO_SIGN_TIMESTAMP_URL"), std::string::npos) << result.err;
      }
    }
  }
}

}  // namespace
