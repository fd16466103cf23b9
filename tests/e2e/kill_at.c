/* Preloaded into the agent: kills it with SIGKILL, once, at one step of its
 * file work, as a crash or a power cut at that moment would.
 *
 *   KOVALO_KILL_AT      "<step>:<text>": the first call of that step on a
 *                       path containing <text>, where <step> is
 *                         rename   before a rename onto the path,
 *                         renamed  right after a rename onto it succeeded,
 *                         unlink   before the path is deleted;
 *   KOVALO_KILL_MARKER  a file made when it strikes, so that the next start
 *                       goes on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Strikes(const char* step, const char* path) {
  const char* at = getenv("KOVALO_KILL_AT");
  const char* marker = getenv("KOVALO_KILL_MARKER");
  if (at == NULL || marker == NULL || path == NULL) return 0;
  const size_t step_len = strlen(step);
  if (strncmp(at, step, step_len) != 0 || at[step_len] != ':') return 0;
  if (strstr(path, at + step_len + 1) == NULL) return 0;
  const int fd = open(marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return 0; /* struck once already */
  close(fd);
  return 1;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  if (Strikes("rename", to)) raise(SIGKILL);
  const int result = real(from, to);
  if (result == 0 && Strikes("renamed", to)) raise(SIGKILL);
  return result;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static int (*real)(int, const char*, int, const char*, unsigned int);
  if (real == NULL)
    real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
  if (Strikes("rename", to)) raise(SIGKILL);
  const int result = real(from_dir, from, to_dir, to, flags);
  if (result == 0 && Strikes("renamed", to)) raise(SIGKILL);
  return result;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  if (Strikes("unlink", path)) raise(SIGKILL);
  return real(path);
}
