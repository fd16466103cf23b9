#!/usr/bin/python3
"""A folder that stops answering on demand, as a hard-mounted share whose
server went away: a FUSE file system that passes every call on to a backing
folder, and holds every call while the file STALL exists in the control
folder, until it is removed.

    stalling_folder.py BACKING MOUNTPOINT CONTROL

CONTROL/ready appears once the mount answers; CONTROL/held while a call is
being held (so a test knows the program under test is stuck in one).

A held call ends with EINTR once its caller is being killed (SIGKILL, or
the end of its process), as the system's network file systems let a killed
process go: without that, a thread stuck in a call the daemon has taken
cannot die, nor its process, and a failing test could never end the program
it started. Any other signal leaves the call held, as on a hard mount."""

import ctypes
import errno
import os
import sys
import threading
import time

import fusepy


_interrupted = fusepy._libfuse.fuse_interrupted
_interrupted.restype = ctypes.c_int
_interrupted.argtypes = []
_SIGKILL_BIT = 1 << (9 - 1)


def _being_killed(tid):
    """Whether SIGKILL waits for the calling thread: the kernel's mark of a
    thread that is to die, also when its whole process ends."""
    try:
        with open("/proc/%d/status" % tid) as status:
            for line in status:
                if line.startswith(("SigPnd:", "ShdPnd:")):
                    if int(line.split()[1], 16) & _SIGKILL_BIT:
                        return True
    except OSError:
        return True  # gone already
    return False


class Stalling(fusepy.Operations):
    def __init__(self, backing, control):
        self.backing = os.path.realpath(backing)
        self.stall = os.path.join(control, "STALL")
        self.held = os.path.join(control, "held")
        self.ready = os.path.join(control, "ready")
        self.mutex = threading.Lock()
        self.holding = 0

    def _gate(self, op, path):
        if not os.path.exists(self.stall):
            return
        tid = fusepy.fuse_get_context()[2]
        with self.mutex:
            self.holding += 1
            if self.holding == 1:
                with open(self.held, "w") as held:
                    held.write("%s %s by %d\n" % (op, path, tid))
        try:
            # A dead server answers nothing; the kernel waits for us.
            while os.path.exists(self.stall):
                if _interrupted() and _being_killed(tid):
                    raise fusepy.FuseOSError(errno.EINTR)
                time.sleep(0.02)
        finally:
            with self.mutex:
                self.holding -= 1
                if self.holding == 0 and os.path.exists(self.held):
                    os.unlink(self.held)

    def _real(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def __call__(self, op, path, *args):
        if op != "init" and op != "destroy":
            self._gate(op, path)
        try:
            return super().__call__(op, path, *args)
        except fusepy.FuseOSError:
            raise
        except OSError as e:
            raise fusepy.FuseOSError(e.errno or errno.EIO)

    def init(self, path):
        open(self.ready, "w").close()

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)

    def getattr(self, path, fh=None):
        st = os.lstat(self._real(path))
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
                "st_atime", "st_mtime", "st_ctime")
        return {key: getattr(st, key) for key in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._real(path))

    def statfs(self, path):
        st = os.statvfs(self._real(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")
        return {key: getattr(st, key) for key in keys}

    def chmod(self, path, mode):
        os.chmod(self._real(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._real(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._real(path), times)

    def mkdir(self, path, mode):
        os.mkdir(self._real(path), mode)

    def rmdir(self, path):
        os.rmdir(self._real(path))

    def unlink(self, path):
        os.unlink(self._real(path))

    def rename(self, old, new):
        os.rename(self._real(old), self._real(new))

    def link(self, target, source):
        os.link(self._real(source), self._real(target))

    def truncate(self, path, length, fh=None):
        with open(self._real(path), "r+") as f:
            f.truncate(length)

    def open(self, path, flags):
        return os.open(self._real(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        if datasync:
            os.fdatasync(fh)
        else:
            os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)


def main():
    backing, mountpoint, control = sys.argv[1:4]
    fusepy.FUSE(Stalling(backing, control), mountpoint, foreground=True,
                nothreads=False, default_permissions=True)


if __name__ == "__main__":
    main()
