// The archive comment, which carries the installer script: a sub-block named "CMT"
// whose data is stored, compressed or encrypted like a file's, as 8-bit text or as
// UTF-16 (attribute bit 0).
#pragma once
#include "archive/byte_buffer.h"

class ArchiveReader;
class DiskFile;

// True when a non-empty comment was read into out (text without a terminator, in
// the ANSI code page). Leaves the reader's position where it was.
bool ReadArchiveComment(ArchiveReader& reader, ByteBuffer& out);
// The reader stands on the comment sub-block: its text length in bytes, 0 on failure.
size_t ReadCommentBlock(ArchiveReader& reader, ByteBuffer& out);
// Unpacks the data of the sub-block the reader stands on into out (when given) or
// into file. Tests the header checksum, method, version and the data's CRC-32.
bool UnpackSubBlock(ArchiveReader& reader, ByteBuffer* out, DiskFile* file);
