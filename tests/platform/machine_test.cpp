// The computer's name and processor revision, which stand in for
// COMPUTERNAME and PROCESSOR_REVISION in the machine identification.
#include "platform/machine.h"

#include <limits.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/posix/cpuinfo.h"

namespace {

using platform::ProcessorRevisionFrom;
using platform::posix::RevisionFromCpuinfo;

TEST(ProcessorRevision, ModelThenSteppingInLowerCaseHex) {
  struct Case {
    long model;
    long stepping;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {0x55, 7, "5507"},  // the Windows form: model in the high byte
      {0x5E, 3, "5e03"},  // lower-case digits
      {0x31, 0, "3100"},  // stepping 0 still has two digits
      {6, 0x10, "0610"},  // a one-digit model is padded
      {0, 0, "0000"},           {0xFF, 0xFF, "ffff"},  {0x100, 0, std::nullopt},
      {0, 0x100, std::nullopt}, {-1, 0, std::nullopt}, {0, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << "/" << c.stepping);
    EXPECT_EQ(ProcessorRevisionFrom(c.model, c.stepping), c.want);
  }
}

TEST(ProcessorRevision, FromTheFirstProcessorOfCpuinfo) {
  const std::string intel =
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
      "model name\t: Intel(R) Xeon(R) CPU @ 2.00GHz\nstepping\t: 7\nmicrocode\t: 0xffffffff\n"
      "flags\t\t: fpu vme de\n\n";
  struct Case {
    const char* name;
    std::string cpuinfo;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Intel", intel, "5507"},
      {"two processors alike", intel + intel, "5507"},
      // Only the first block counts, even when another one differs.
      {"first of two", intel + "processor\t: 1\nmodel\t\t: 94\nstepping\t: 3\n\n", "5507"},
      {"AMD family 23",
       "processor : 0\ncpu family : 23\nmodel : 49\nmodel name : AMD EPYC 7B12\n"
       "stepping : 0\n",
       "3100"},
      // "model name" comes first and holds digits of its own.
      {"model name first", "model name\t: Celeron 430\nstepping\t: 1\nmodel\t\t: 22\n", "1601"},
      {"leading blank line", "\nmodel : 158\nstepping : 10\n", "9e0a"},
      {"CR LF", "model : 158\r\nstepping : 10\r\n", "9e0a"},
      {"stepping unknown", "model : 1\nstepping : unknown\n", std::nullopt},
      {"no stepping in the first block", "model : 1\n\nstepping : 2\n", std::nullopt},
      {"model beyond a byte", "model : 300\nstepping : 1\n", std::nullopt},
      {"negative", "model : -5\nstepping : 1\n", std::nullopt},
      {"ARM",
       "processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\nCPU architecture: 8\n"
       "CPU variant\t: 0x3\nCPU part\t: 0xd0c\nCPU revision\t: 1\n\n",
       std::nullopt},
      {"PowerPC", "processor : 0\ncpu : POWER9\nrevision : 2.2\nmodel : IBM,9009-22A\n",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RevisionFromCpuinfo(c.cpuinfo), c.want);
  }
}

// The real backend against the system's own answers: the host name as
// gethostname gives it, the revision as the processor reports it to cpuid.
TEST(Machine, AnswersFromTheSystem) {
  platform::SetMachineForTesting({});
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(platform::HostName(), std::optional<std::string>(name));

#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
  const unsigned family = (eax >> 8) & 0xF;
  unsigned model = (eax >> 4) & 0xF;
  if (family == 0x6 || family == 0xF) model |= ((eax >> 16) & 0xF) << 4;
  EXPECT_EQ(platform::ProcessorRevision(), ProcessorRevisionFrom(model, eax & 0xF));
#else
  GTEST_SKIP() << "the processor's model is compared through cpuid on x86 only";
#endif
}

TEST(Machine, TestsGiveTheirOwnAnswers) {
  platform::SetMachineForTesting({[] { return std::optional<std::string>("TEST-PC"); },
                                  [] { return std::optional<std::string>(); }});
  EXPECT_EQ(platform::HostName(), std::optional<std::string>("TEST-PC"));
  EXPECT_EQ(platform::ProcessorRevision(), std::nullopt);

  platform::SetMachineForTesting({});
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(platform::HostName(), std::optional<std::string>(name));
}

}  // namespace
