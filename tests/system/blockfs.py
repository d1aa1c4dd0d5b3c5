#!/usr/bin/python3
"""A file system that can be made to stop answering, like a network share whose server
is gone: a pass-through to a backing folder whose every call waits while the file
BLOCK exists. It waits at most MAX_SECONDS, so that a program that should not have waited
makes its test fail instead of hanging it. While the file WRITE_BLOCK exists, only the
calls that change a file's contents wait (a share that still serves reads but hangs on
writes); the names, sizes and reads answer.

It can also be made slow rather than dead, like a busy server or a long link: while the
file SLOW exists, every look at a name or its attributes (a stat) takes the seconds
written in it.

    blockfs.py BACKING MOUNTPOINT BLOCK [MAX_SECONDS [WRITE_BLOCK [SLOW]]]

An empty WRITE_BLOCK or SLOW leaves that behaviour out.
"""
import errno
import os
import sys
import time

# Debian names the module fusepy, away from the other binding called fuse.
try:
    from fusepy import FUSE, FuseOSError, Operations
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


class BlockFS(Operations):
    def __init__(self, backing, block, max_seconds, write_block=None, slow=None):
        self.backing = backing
        self.block = block
        self.max_seconds = max_seconds
        self.write_block = write_block or None
        self.slow = slow or None

    def _delay(self):
        try:
            with open(self.slow) as f:
                seconds = float(f.read().strip() or 0)
        except (TypeError, OSError, ValueError):
            return
        time.sleep(min(seconds, self.max_seconds))

    def _wait(self, writing=False):
        deadline = time.monotonic() + self.max_seconds
        while time.monotonic() < deadline and (
                os.path.exists(self.block) or (writing and self.write_block and os.path.exists(self.write_block))):
            time.sleep(0.02)

    def _path(self, path):
        self._wait()
        return os.path.join(self.backing, path.lstrip("/"))

    def __call__(self, op, *args):
        try:
            return super().__call__(op, *args)
        except OSError as error:
            raise FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        self._delay()
        st = os.lstat(self._path(path))
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")
        return {key: getattr(st, key) for key in keys}

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def mkdir(self, path, mode):
        os.mkdir(self._path(path), mode)

    def rmdir(self, path):
        os.rmdir(self._path(path))

    def unlink(self, path):
        os.unlink(self._path(path))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def truncate(self, path, length, fh=None):
        self._wait(writing=True)
        os.truncate(self._path(path), length)

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
                "f_frsize", "f_namemax")
        return {key: getattr(st, key) for key in keys}

    def open(self, path, flags):
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        self._wait()
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        self._wait(writing=True)
        return os.pwrite(fh, data, offset)

    def flush(self, path, fh):
        self._wait()

    def fsync(self, path, datasync, fh):
        self._wait(writing=True)
        os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)


if __name__ == "__main__":
    backing, mountpoint, block = sys.argv[1:4]
    max_seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 60
    write_block = sys.argv[5] if len(sys.argv) > 5 else None
    slow = sys.argv[6] if len(sys.argv) > 6 else None
    # No caching of names and sizes in the kernel: every query of the program reaches us,
    # as on a share. File contents stay cached, as a share's client keeps them.
    FUSE(BlockFS(backing, block, max_seconds, write_block, slow), mountpoint, foreground=True, nothreads=False, attr_timeout=0,
         entry_timeout=0, negative_timeout=0, kernel_cache=True)
