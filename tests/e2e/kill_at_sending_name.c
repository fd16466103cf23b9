/* Preloaded into the agent: kills it, once, at one step of sending an upload
 * file, as a crash or a power cut would. KOVALO_KILL_AT says where:
 * "rename" right after the file went under its sending name, "unlink" right
 * before that name is deleted (the service has accepted the file).
 * KOVALO_KILL_MARKER names a file made when it strikes, so that the next
 * start goes on. */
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
  if (at == NULL || marker == NULL || strcmp(at, step) != 0) return 0;
  const char* base = strrchr(path, '/');
  base = base != NULL ? base + 1 : path;
  if (strncmp(base, ".kovalo-up-", 11) != 0) return 0;
  int fd = open(marker, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  if (Strikes("unlink", path)) raise(SIGKILL);
  return real(path);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static int (*real)(int, const char*, int, const char*, unsigned int);
  if (real == NULL)
    real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
  const int result = real(from_dir, from, to_dir, to, flags);
  if (result == 0 && Strikes("rename", to)) raise(SIGKILL);
  return result;
}
