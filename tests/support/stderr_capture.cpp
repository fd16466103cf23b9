/*
 * Points descriptor 2 at a temporary file and later back at a saved duplicate; saved_ is negative
 * whenever there is nothing to restore.
 */
#include "tests/support/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kovalo::testing {

StderrCapture::StderrCapture() : folder_("kovalo-stderr") {
  std::fflush(stderr);
  const int fd = ::open(folder_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  saved_ = ::dup(2);
  ::dup2(fd, 2);
  ::close(fd);
}

StderrCapture::~StderrCapture() {
  Restore();
}

std::string StderrCapture::Text() {
  Restore();
  return ReadBytes(folder_.File("stderr"));
}

void StderrCapture::Restore() {
  if (saved_ < 0) return;
  // Text still buffered must reach the file before descriptor 2 changes back.
  std::fflush(stderr);
  ::dup2(saved_, 2);
  ::close(saved_);
  saved_ = -1;
}

}  // namespace kovalo::testing
