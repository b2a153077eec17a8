#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with qemu-user registered for arm programs in a binfmt_misc of
# its own: a private user namespace (ids mapped one to one) and mount
# namespace, so the machine's binfmt_misc stays as it is. Linux 6.7 and later
# give each user namespace its own binfmt_misc.
#   binfmt_ns.py --check QEMU_DIR       exit 0 where it can be done, else say why
#   binfmt_ns.py QEMU_DIR COMMAND...    run COMMAND there
import ctypes
import os
import sys

CLONE_NEWUSER = 0x10000000
CLONE_NEWNS = 0x00020000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18

# Debian's qemu-user-binfmt entries: the ELF header of each architecture.
FORMATS = {
    "qemu-aarch64": (r"\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00",
                     r"\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"),
    "qemu-arm": (r"\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00",
                 r"\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"),
}


def enter(qemu_dir):
    """Moves this process into the namespaces; a child stays outside meanwhile
    and writes the id maps (a process cannot map ids beyond its own from inside)."""
    libc = ctypes.CDLL(None, use_errno=True)
    uid, gid = os.getuid(), os.getgid()
    ready_r, ready_w = os.pipe()
    done_r, done_w = os.pipe()
    parent = os.getpid()
    child = os.fork()
    if child == 0:
        os.close(ready_w)
        os.close(done_r)
        status = 1
        try:
            os.read(ready_r, 1)
            if uid == 0:
                maps = {"uid_map": "0 0 4294967295", "gid_map": "0 0 4294967295"}
            else:
                # Another user has only its own id, and registers as the
                # namespace's root.
                with open(f"/proc/{parent}/setgroups", "w") as f:
                    f.write("deny")
                maps = {"uid_map": f"0 {uid} 1", "gid_map": f"0 {gid} 1"}
            for name, line in maps.items():
                with open(f"/proc/{parent}/{name}", "w") as f:
                    f.write(line)
            status = 0
        except OSError as e:
            os.write(done_w, (e.strerror or str(e)).encode())
        os._exit(status)
    os.close(ready_r)
    os.close(done_w)
    failed = libc.unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0
    errno = ctypes.get_errno()
    os.write(ready_w, b"x")
    os.close(ready_w)
    message = os.read(done_r, 4096).decode()
    os.close(done_r)
    os.waitpid(child, 0)
    if failed:
        raise OSError(errno, "unshare of a user namespace")
    if message:
        raise OSError(1, "the id map (" + message + ")")
    if libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        raise OSError(ctypes.get_errno(), "private mounts")
    if libc.mount(b"binfmt_misc", b"/proc/sys/fs/binfmt_misc", b"binfmt_misc", 0, None) != 0:
        raise OSError(ctypes.get_errno(), "a binfmt_misc of its own (Linux 6.7 or later)")
    for name, (magic, mask) in FORMATS.items():
        path = os.path.join(qemu_dir, name)
        # P keeps argv[0]; F opens the emulator now, wherever the program runs.
        try:
            with open("/proc/sys/fs/binfmt_misc/register", "w") as f:
                f.write(f":{name}:M::{magic}:{mask}:{path}:PF")
        except OSError as e:
            raise OSError(e.errno, f"registering {path}") from e


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) < (1 if check else 2):
        print(__doc__ or "usage: binfmt_ns.py [--check] QEMU_DIR [COMMAND...]", file=sys.stderr)
        return 2
    try:
        enter(args[0])
    except OSError as e:
        print(f"no private binfmt_misc on Linux {os.uname().release}: {e.args[-1]}: {os.strerror(e.errno)}")
        return 1
    if check:
        return 0
    os.execvp(args[1], args[1:])


sys.exit(main())
