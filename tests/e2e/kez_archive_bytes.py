"""Small archives written byte by byte, for entries that kez a never writes
(narrow names in the OEM code page, volume labels, older versions)."""
import struct
import zlib

SIGNATURE = b"Kez!\x1a\x07\x00"


def header(kind, flags, body):
    """A block: checksum, type, flags, size, then body."""
    rest = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest


def stored_entry(name, data, attributes=0x20, flags=0, host=2, dos_time=0x5A8C6000, size=None):
    """A stored file entry; name is bytes as they stand in the header. size: the
    unpacked size the header claims (the data's own length when None)."""
    size = len(data) if size is None else size
    fields = struct.pack("<IIBIIBBHI", len(data), size, host, zlib.crc32(data), dos_time, 29, ord("0"),
                         len(name), attributes)
    return header(0x74, 0x8000 | flags, fields + name) + data


def folder_entry(name, data=b"", flags=0):
    """A folder entry; data (not written by kez a) follows its header as a file's would."""
    return stored_entry(name, data, attributes=0x10, flags=0x00E0 | flags, size=0)


def archive(*entries, main_flags=0):
    main = header(0x73, main_flags, b"\x00" * 6)
    return SIGNATURE + main + b"".join(entries) + header(0x7B, 0, b"")
