"""Small archives written byte by byte, for entries that kez a never writes
(narrow names in the OEM code page, volume labels, older versions)."""
import struct
import zlib

SIGNATURE = b"Kez!\x1a\x07\x00"


def header(kind, flags, body):
    """A block: checksum, type, flags, size, then body."""
    rest = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest


def stored_entry(name, data, attributes=0x20, flags=0, host=2, dos_time=0x5A8C6000):
    """A stored file entry; name is bytes as they stand in the header."""
    fields = struct.pack("<IIBIIBBHI", len(data), len(data), host, zlib.crc32(data), dos_time, 29, ord("0"),
                         len(name), attributes)
    return header(0x74, 0x8000 | flags, fields + name) + data


def archive(*entries):
    main = header(0x73, 0, b"\x00" * 6)
    return SIGNATURE + main + b"".join(entries) + header(0x7B, 0, b"")
