/*
 * Stores a file's security descriptor and its alternate data streams as sub-blocks that follow the
 * file's own entry. WriteFileExtras first builds a terminated UTF-16 path, either from the wide
 * name or by converting the narrow one. It then writes the descriptor and hands each listed stream
 * to WriteStream. WriteStream copies the stream into an entry while computing its CRC-32, going
 * through EntryEncryptor when a password is set. Anything that cannot be read becomes a warning
 * with exit code 1, and false is returned only when the archive can no longer be finished.
 */
#include "file_extras.h"

#include <string>
#include <vector>

#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "command_failure.h"
#include "crypt/crc32.h"
#include "kez_host.h"
#include "pack/archive_writer.h"
#include "pack/entry_encryptor.h"
#include "pack/file_extras_source.h"

namespace {

// One stream into an "STM" sub-block, read as it is written (streams may be
// large). Opened before its header is written: what cannot be opened is only
// a warning; a stream that fails or changes half-way ends the archive.
bool WriteStream(ArchiveWriter& writer, const char* name, const std::vector<WideChar>& file,
                 const NamedStream& stream, const ExtrasSettings& settings) {
    std::string error;
    StreamReader reader;
    // The size is checked before opening, so a stream that is too large takes the same warning
    // path as one that cannot be opened.
    if (stream.size > 0xFFFFFFFFu) error = "streams of 4 GiB or more cannot be stored";
    if (!error.empty() || !reader.Open(StreamPath(file, stream), error)) {
        // stream.name carries no terminator; this copy adds one so that WideToUtf8 can read it.
        std::vector<WideChar> terminated(stream.name);
        terminated.push_back(0);
        std::string shown = WideToUtf8(terminated.data());
        ReportError("%s: alternate stream %s not stored: %s", name, shown.c_str(), error.c_str());
        RecordExitCode(kExitWarning);
        return true;
    }
    ByteBuffer nameBytes;
    EntrySpec spec;
    InitStreamSpec(spec, nameBytes, stream.name.data(), stream.name.size(), nullptr, 0);
    spec.packedSize = spec.unpackedSize = stream.size;
    EntryEncryptor encryptor(writer);
    if (settings.password != nullptr) {
        if (!encryptor.Start(settings.password, settings.encryptVersion, spec)) {
            Fail(kExitFatal, "No random bytes from the system for the salt of a stream of %s: nothing is encrypted",
                 name);
            return false;
        }
        // The header is begun with the length padded to whole blocks; Finish gives the final
        // packed size after the data.
        spec.packedSize = EntryEncryptor::PaddedSize(stream.size);
    }
    if (!writer.BeginEntry(spec)) return false;
    std::vector<uint8_t> buffer(1 << 16);
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t left = stream.size;
    for (;;) {
        long got = reader.Read(buffer.data(), (uint32_t)buffer.size());
        // A failed read, or one longer than what is left, ends the loop; the check after the loop
        // decides what that means.
        if (got < 0 || (uint64_t)got > left) break;
        if (got == 0) break;
        crc = Crc32Update(crc, buffer.data(), (size_t)got);
        if (settings.password != nullptr)
            encryptor.Write(buffer.data(), (size_t)got);
        else
            writer.WriteData(buffer.data(), (size_t)got);
        left -= (uint64_t)got;
    }
    // Both a short stream and extra bytes count as a change. For example, a stream listed at 10
    // bytes that has grown to 12 returns 12 on the first read, which is more than left, so the
    // loop breaks with left still 10.
    if (left != 0 || reader.Read(buffer.data(), 1) != 0) {
        Fail(kExitFatal, "A stream of %s could not be read whole while it was being stored", name);
        return false;
    }
    spec.crc = crc ^ 0xFFFFFFFFu;
    if (settings.password != nullptr) spec.packedSize = encryptor.Finish();
    return writer.FinishEntry(spec);
}

}  // namespace

bool WriteFileExtras(ArchiveWriter& writer, const char* name, const WideChar* wideName, const ExtrasSettings& settings) {
    // With neither part asked for, the name is not even converted.
    if (!settings.security && !settings.streams) return true;
    std::vector<WideChar> path;
    if (wideName != nullptr && wideName[0] != 0) {
        path.assign(wideName, wideName + WideLength(wideName) + 1);
    } else {
        // The narrow name is converted into a 1024-character buffer, which is then cut to its
        // length plus the terminator so it matches the wide-name form.
        path.assign(1024, 0);
        if (!AnsiToWide(name, path.data(), path.size())) {
            ReportError("%s: the name cannot be converted; its security and streams are not stored", name);
            RecordExitCode(kExitWarning);
            return true;
        }
        path.resize(WideLength(path.data()) + 1);
    }
    std::string error;
    if (settings.security) {
        std::vector<uint8_t> descriptor;
        if (ReadSecurityDescriptor(path, descriptor, error)) {
            EntrySpec spec;
            InitSecuritySpec(spec, descriptor.data(), descriptor.size());
            bool written = settings.password == nullptr
                               ? writer.AddEntry(spec, descriptor.data())
                               : AddEncryptedEntry(writer, spec, descriptor.data(), descriptor.size(),
                                                   settings.password, settings.encryptVersion);
            // A writer failure ends the run; an unreadable descriptor below is only a warning.
            if (!written) return false;
        } else {
            ReportError("%s: security descriptor not stored: %s", name, error.c_str());
            RecordExitCode(kExitWarning);
        }
    }
    if (settings.streams) {
        std::vector<NamedStream> streams;
        // Listing failures are warnings, and the loop still runs over whatever was listed.
        if (!ListNamedStreams(path, streams, error)) {
            ReportError("%s: alternate streams not stored: %s", name, error.c_str());
            RecordExitCode(kExitWarning);
        }
        for (const NamedStream& stream : streams)
            if (!WriteStream(writer, name, path, stream, settings)) return false;
    }
    return true;
}
