// Catches what this process writes to standard error (file descriptor 2,
// whoever writes it) for the life of the object.
#pragma once

#include <string>

#include "tests/support/temp_folder.h"

namespace kovalo::testing {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture and returns what was written.
  std::string Text();

 private:
  void Restore();
  TempFolder folder_;
  int saved_ = -1;
};

}  // namespace kovalo::testing
