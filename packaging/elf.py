# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The bytes of the files a link draws on: ar archives and ELF objects,
of either class and byte order, read without any tool, so that what a
file is and defines is told from the file itself."""
import re


# LLVM bitcode's magic, bare and in its wrapper (0x0B17C0DE, little-endian).
LLVM_BITCODE = (b"BC\xc0\xde", b"\xde\xc0\x17\x0b")


def file_kind(path):
    """archive, object, shared, bitcode (LLVM's intermediate code), script
    (a linker script such as libc.so) or other."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"!<arch>\n"):
        return "archive"
    if data.startswith(b"\x7fELF"):
        if len(data) < 18:
            return "other"
        e_type = int.from_bytes(data[16:18], "little" if data[5] == 1 else "big")
        return {1: "object", 3: "shared"}.get(e_type, "other")
    if data[:4] in LLVM_BITCODE:
        return "bitcode"
    # Linker scripts are text; binary bytes of any form not read here must
    # not pass for one, as ld would not have skipped their code.
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return "other"
    return "other" if b"\0" in data else "script"


class Unreadable(Exception):
    """Bytes that are not the ELF file or archive they claim to be."""


def ar_members(data):
    """Each member of a GNU or System V ar archive as (name, bytes), the
    symbol index ("/" or "/SYM64/") and long-name table ("//") among them
    under those names."""
    if not data.startswith(b"!<arch>\n"):
        raise Unreadable("not an ar archive")
    pos, long_names = 8, b""
    while pos + 60 <= len(data):
        header = data[pos:pos + 60]
        name = header[:16].decode("utf-8", "surrogateescape").rstrip(" ")
        try:
            size = int(header[48:58])
        except ValueError:
            raise Unreadable(f"a member's header at byte {pos} gives no size")
        body = data[pos + 60:pos + 60 + size]
        if name == "//":
            long_names = body
        elif re.fullmatch(r"/[0-9]+", name):
            start = int(name[1:])
            name = long_names[start:long_names.find(b"/\n", start)].decode("utf-8",
                                                                           "surrogateescape")
        elif name not in ("/", "/SYM64/"):
            name = name[:-1] if name.endswith("/") else name
        yield name, body
        # Members start on even bytes.
        pos += 60 + size + (size & 1)


def elf_parts(data):
    """An ELF file's section names and its symbols as (name, binding,
    section index), from its section headers and .symtab, whatever its
    class and byte order."""
    if data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
        raise Unreadable("not an ELF file")
    wide, order = data[4] == 2, "little" if data[5] == 1 else "big"

    def field(offset, size):
        if offset + size > len(data):
            raise Unreadable("an ELF file cut short")
        return int.from_bytes(data[offset:offset + size], order)
    # (offset, size) of each field, in ELF64 and in ELF32.
    shoff, shentsize, shnum, shstrndx = ((field(0x28, 8), field(0x3A, 2), field(0x3C, 2),
                                          field(0x3E, 2)) if wide else
                                         (field(0x20, 4), field(0x2E, 2), field(0x30, 2),
                                          field(0x32, 2)))
    sections = []
    for i in range(shnum):
        at = shoff + i * shentsize
        if wide:
            sections.append((field(at, 4), field(at + 4, 4), field(at + 0x18, 8),
                             field(at + 0x20, 8), field(at + 0x28, 4)))
        else:
            sections.append((field(at, 4), field(at + 4, 4), field(at + 0x10, 4),
                             field(at + 0x14, 4), field(at + 0x18, 4)))

    def string(table, offset):
        start = sections[table][2] + offset
        end = data.find(b"\0", start)
        if end < 0:
            raise Unreadable("an ELF string table cut short")
        return data[start:end].decode("utf-8", "surrogateescape")
    names = [string(shstrndx, s[0]) for s in sections] if shstrndx < len(sections) else []
    symbols = []
    for _, kind, offset, size, link in sections:
        if kind != 2:  # SHT_SYMTAB
            continue
        entry = 24 if wide else 16
        for at in range(offset + entry, offset + size, entry):  # entry 0 is the null symbol
            if wide:
                name, info, shndx = field(at, 4), field(at + 4, 1), field(at + 6, 2)
            else:
                name, info, shndx = field(at, 4), field(at + 12, 1), field(at + 14, 2)
            symbols.append((string(link, name), info >> 4, shndx))
    return names, symbols


def defined_symbols(data):
    """The global symbols an archive's symbol index or an ELF object's
    symbol table defines: the names a link can take from it."""
    if data.startswith(b"!<arch>\n"):
        for name, body in ar_members(data):
            if name in ("/", "/SYM64/"):
                # A count, that many offsets, then the names, each ending
                # in NUL; big-endian, in 4 bytes or (/SYM64/) 8.
                width = 8 if name == "/SYM64/" else 4
                count = int.from_bytes(body[:width], "big")
                listed = body[width * (count + 1):].split(b"\0")[:count]
                return {n.decode("utf-8", "surrogateescape") for n in listed}
        return set()
    # STB_GLOBAL, STB_WEAK and STB_GNU_UNIQUE; section 0 is "undefined".
    return {name for name, binding, shndx in elf_parts(data)[1] if binding in (1, 2, 10) and shndx}


def carries_lto_ir(data):
    """Whether an object holds a compiler's intermediate code for LTO:
    GCC's .gnu.lto_ sections or __gnu_lto_ symbols, or LLVM bitcode,
    bare or in its wrapper."""
    if data[:4] in LLVM_BITCODE:
        return True
    if data[:4] != b"\x7fELF":
        return False
    names, symbols = elf_parts(data)
    return (any(n.startswith(".gnu.lto_") for n in names)
            or any(s[0].startswith("__gnu_lto_") for s in symbols))
