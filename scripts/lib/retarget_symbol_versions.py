#!/usr/bin/env python3
"""Lowers a version that a shared library requires of another one, in place.

    retarget_symbol_versions.py FILE LIBRARY FROM TO

In FILE (a 64-bit little-endian ELF file), the requirement "LIBRARY FROM" of
its version-needs section becomes "LIBRARY TO", so the symbols bound to FROM
are looked up at version TO instead. TO must already be required of LIBRARY
by FILE, so that its name is in the dynamic string table and nothing moves:
only the entry's hash and name offset change.

That is only right when the symbols have the same meaning at both versions,
as glibc's dlopen, dlsym and dlclose do at GLIBC_2.17 (where glibc before
2.34 has them, in libdl.so.2) and GLIBC_2.34 (where they moved into
libc.so.6, which keeps the older version for old programs).
"""

import struct
import sys

SHT_GNU_VERNEED = 0x6FFFFFFE


def elf_hash(name: bytes) -> int:
    h = 0
    for byte in name:
        h = ((h << 4) + byte) & 0xFFFFFFFF
        high = h & 0xF0000000
        if high:
            h ^= high >> 24
        h &= ~high & 0xFFFFFFFF
    return h


def read_string(data: bytes, offset: int) -> bytes:
    return data[offset : data.index(b"\0", offset)]


def sections(data: bytes):
    (shoff,) = struct.unpack_from("<Q", data, 0x28)
    entry_size, count = struct.unpack_from("<HH", data, 0x3A)
    for index in range(count):
        # name, type, flags, address, offset, size, link, info, align, entry size
        yield struct.unpack_from("<IIQQQQIIQQ", data, shoff + index * entry_size)


def requirements(data: bytes, verneed, strings_offset: int):
    """(library, version, offset of the auxiliary entry) for each requirement."""
    offset = verneed[4]
    for _ in range(verneed[7]):  # sh_info: the number of entries
        _version, aux_count, file_name, aux, following = struct.unpack_from("<HHIII", data, offset)
        library = read_string(data, strings_offset + file_name)
        aux_offset = offset + aux
        for _ in range(aux_count):
            _hash, _flags, _other, name, aux_following = struct.unpack_from("<IHHII", data, aux_offset)
            yield library, read_string(data, strings_offset + name), aux_offset, name
            aux_offset += aux_following
        offset += following


def retarget(data: bytearray, library: bytes, old: bytes, new: bytes) -> int:
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise SystemExit("not a 64-bit little-endian ELF file")
    table = list(sections(data))
    verneeds = [s for s in table if s[1] == SHT_GNU_VERNEED]
    if len(verneeds) != 1:
        raise SystemExit("no single version-needs section")
    verneed = verneeds[0]
    strings_offset = table[verneed[6]][4]  # sh_link: its string table
    entries = [e for e in requirements(data, verneed, strings_offset) if e[0] == library]
    targets = [e for e in entries if e[1] == new]
    if not targets:
        raise SystemExit(f"{new.decode()} is not required of {library.decode()} already")
    changed = 0
    for _library, version, aux_offset, _name in entries:
        if version == old:
            struct.pack_into("<I", data, aux_offset, elf_hash(new))
            struct.pack_into("<I", data, aux_offset + 8, targets[0][3])
            changed += 1
    return changed


def main() -> None:
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    path, library, old, new = sys.argv[1], *(a.encode() for a in sys.argv[2:])
    with open(path, "rb") as stream:
        data = bytearray(stream.read())
    if retarget(data, library, old, new) == 0:
        raise SystemExit(f"{path} does not require {old.decode()} of {library.decode()}")
    with open(path, "wb") as stream:
        stream.write(data)


if __name__ == "__main__":
    main()
