// Splits a finished archive (or installer) into volumes of at most a given size.
// The first volume keeps everything in front of the archive (the installer stub)
// and the blocks up to where it is full; a file entry that does not fit is cut
// into pieces, each with its own header: flag 0x0002 on every piece but the last,
// 0x0001 on every piece but the first, the packed size of the piece, and in the
// CRC field the CRC-32 of the piece's packed bytes (the last piece keeps the
// CRC-32 of the whole file). Every volume but the last ends with end flag 0x0001.
// The bytes of the pieces are those of the archive, so solid, compressed,
// filtered, PPM-coded and encrypted data read back as one stream; encrypted
// headers are encrypted again, with fresh salts, in every volume.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

class VolumeSplitter {
public:
    // password: the archive's, needed when its headers are encrypted.
    VolumeSplitter(uint64_t volumeSize, const char* password);
    ~VolumeSplitter();
    VolumeSplitter(const VolumeSplitter&) = delete;
    VolumeSplitter& operator=(const VolumeSplitter&) = delete;

    // Reads the archive's blocks and decides where each volume ends; false after
    // a reported failure (not an archive, or a volume too small for what must
    // stay whole: the stub, headers, sub-blocks).
    bool Plan(const char* archivePath);
    int VolumeCount() const { return volumeCount_; }
    // Writes volume i to paths[i]; with numberedNames the main headers say that
    // the volumes are named by part numbers. False after a reported failure.
    bool Write(const std::vector<std::string>& paths, bool numberedNames);

private:
    struct Piece {
        uint32_t volume;
        uint64_t from;  // position in the archive file
        uint64_t size;
        int header;     // split entries: index into headers_, else -1
        bool first;
        bool last;
    };
    bool ReadPlainHeader(uint64_t at, uint16_t headSize, std::vector<uint8_t>& out);
    // Reads size bytes from from on and hands them to use piece by piece; a short
    // read is reported.
    template <typename Use>
    bool ReadInChunks(uint64_t from, uint64_t size, Use use);
    bool CopyBytes(class ArchiveWriter& writer, uint64_t from, uint64_t size);
    bool CrcOf(uint64_t from, uint64_t size, uint32_t* crc);

    uint64_t volumeSize_;
    char password_[128];
    std::string archivePath_;
    class DiskFile* source_;
    uint64_t prefixSize_;
    uint16_t mainFlags_;
    uint16_t mainReserved1_;
    uint32_t mainReserved2_;
    uint8_t encryptVersion_;
    bool headersEncrypted_;
    std::vector<Piece> pieces_;
    std::vector<std::vector<uint8_t>> headers_;
    int volumeCount_;
    std::vector<uint8_t> chunk_;
};

// Volume names for an archive named target: with part numbers
// "name.part1.exe", "name.part2.kez", ... (digits enough for count volumes), or
// by the older scheme "name.exe", "name.k00", "name.k01", .... The steps are the
// reader's own. Empty when a name would not fit 1023 characters.
std::vector<std::string> VolumeNames(const std::string& target, int count, bool olderScheme);
