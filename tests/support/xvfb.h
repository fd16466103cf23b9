// A private X server for tests that need a real display.
#pragma once

#include <string>

#include "tests/support/child_process.h"

namespace kovalo::testing {

class Xvfb {
 public:
  // Starts `Xvfb :N -screen 0 1920x1080x24 -nolisten tcp` on a free display
  // number and waits until it accepts clients; check Running().
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool Running();
  // ":N"; empty when the server did not start.
  std::string Display() const;
  int Number() const { return number_; }

  // Writes the whole screen to `png_path` (ImageMagick's import). True when
  // the file was written.
  bool Screenshot(const std::string& png_path) const;

 private:
  bool Launch(int number);
  int number_ = -1;
  ChildProcess server_;
};

}  // namespace kovalo::testing
