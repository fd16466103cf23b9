// Where the build put the programs under test, and where their sources are.
#pragma once

#include <string>

namespace kovalo::testing {

// The build folder: KOVALO_BINARY_DIR from the environment, else the build's.
std::string BinaryDir();
std::string AgentBinary();     // BinaryDir()/agent/kovalo_agent
std::string InquiryLibrary();  // BinaryDir()/inquiry/libKOVALO.so

// The source folder: KOVALO_SOURCE_DIR from the environment, else the build's.
std::string SourceDir();

}  // namespace kovalo::testing
