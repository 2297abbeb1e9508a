#!/usr/bin/env python3
"""Writes the release zip so that the same files give the same zip byte for byte
on any machine: the entries in the order of their names (not the file system's
order, which differs from one file system to the next), every entry with the
same time, fixed modes (folders and .exe files 755, other files 644, whatever
the umask), no owner and no extra fields, each file deflated at level 9.

usage: release_zip.py FOLDER ZIP EPOCH
FOLDER becomes the zip's one top folder; EPOCH (seconds since 1970, UTC) is
the time of every entry.
"""
import os
import sys
import time
import zipfile


def entries(folder):
    """(name in the zip, path or None for a folder), sorted by name."""
    top = os.path.basename(os.path.normpath(folder))
    found = [(top + "/", None)]
    for root, dirs, files in os.walk(folder):
        relative = os.path.relpath(root, folder)
        prefix = top + "/" + ("" if relative == "." else relative.replace(os.sep, "/") + "/")
        found += [(prefix + d + "/", None) for d in dirs]
        found += [(prefix + f, os.path.join(root, f)) for f in files]
    return sorted(found, key=lambda entry: entry[0].encode("utf-8"))


def main():
    folder, out, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # Zip times are local DOS times from 1980 on, in steps of two seconds.
    date_time = time.gmtime(max(epoch, 315532800))[:6]
    partial = out + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, path in entries(folder):
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that the modes below count
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10  # and MS-DOS's folder bit
                archive.writestr(info, b"")
                continue
            if os.path.islink(path) or not os.path.isfile(path):
                sys.exit(f"release_zip.py: {path} is not a plain file")
            mode = 0o755 if name.lower().endswith(".exe") else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(partial, out)


if __name__ == "__main__":
    main()
