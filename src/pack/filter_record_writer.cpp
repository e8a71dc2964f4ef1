/*
 * Builds the filter records sent after symbol 257. EncodeFilterRecord bit-codes only the fields
 * that the flags select, behind a first byte that carries the flags and a length code.
 * FilterRecordWriter::write chooses those flags by mirroring what the reader remembers: its
 * definitions, each one's last region length and use count, and the last number used. The mirror
 * changes only after a record encodes, so a failed write leaves it as it was. reset matches a
 * fresh reader, and restart also makes the next record's number field 0.
 */
#include "pack/filter_record_writer.h"

#include <algorithm>

#include "pack/bit_writer.h"
#include "pack/standard_programs.h"
#include "pack/vm_assembler.h"
#include "unpack/filter_vm.h"

bool EncodeFilterRecord(const FilterRecordFields& f, std::vector<uint8_t>& out) {
    BitWriter w;
    if (f.flags & 0x80)
        PutVmNumber(w, f.numberField);
    PutVmNumber(w, f.offset);
    if (f.flags & 0x20)
        PutVmNumber(w, f.regionLength);
    if (f.flags & 0x10) {
        w.put(f.registerMask & 0x7F, 7);
        for (uint32_t i = 0; i < 7; i++)
            if (f.registerMask & (1u << i))
                PutVmNumber(w, f.registers[i]);
    }
    if (f.code != nullptr) {
        PutVmNumber(w, f.codeLength);
        for (uint32_t i = 0; i < f.codeLength; i++)
            w.put(f.code[i], 8);
    }
    if (f.flags & 0x08) {
        PutVmNumber(w, f.userDataLength);
        for (uint32_t i = 0; i < f.userDataLength; i++)
            w.put(f.userData[i], 8);
    }
    w.finish();
    size_t length = w.size();
    if (length == 0 || length > 0xFFFF)
        return false;
    // The low three bits of the first byte hold the length code, so any low flag bits are dropped
    // here.
    uint8_t first = f.flags & 0xF8;
    // Lengths 1..6 go in the first byte as length-1. Up to 262 use code 6 and one byte of
    // length-7, so 100 gives 6 then 93. Longer bodies use code 7 and two big-endian bytes, so 300
    // gives 7, 0x01, 0x2C.
    if (length <= 6) {
        out.push_back(first | (uint8_t)(length - 1));
    } else if (length <= 262) {
        out.push_back(first | 6);
        out.push_back((uint8_t)(length - 7));
    } else {
        out.push_back(first | 7);
        out.push_back((uint8_t)(length >> 8));
        out.push_back((uint8_t)length);
    }
    out.insert(out.end(), w.data(), w.data() + length);
    return true;
}

void FilterRecordWriter::reset() {
    definitions_.clear();
    lengths_.clear();
    useCounts_.clear();
    last_ = 0;
    dropReaders_ = false;
}

void FilterRecordWriter::restart() {
    reset();
    dropReaders_ = true;
}

bool FilterRecordWriter::write(const FilterUse& use, std::vector<uint8_t>& out) {
    const uint8_t* code = use.code;
    uint32_t codeLength = use.codeLength;
    if (use.kind != kFilterNone) {
        const std::vector<uint8_t>& program = StandardProgramBytes(use.kind);
        code = program.data();
        codeLength = (uint32_t)program.size();
    }
    // A program must be non-empty and shorter than 65536 bytes.
    if (code == nullptr || codeLength == 0 || codeLength >= 0x10000)
        return false;

    uint32_t number = (uint32_t)definitions_.size();
    // This is a linear search for identical bytecode. A match reuses that number; otherwise number
    // stays at the count of definitions and names a new one.
    for (uint32_t i = 0; i < definitions_.size(); i++) {
        const std::vector<uint8_t>& d = definitions_[i];
        if (d.size() == codeLength && std::equal(d.begin(), d.end(), code)) {
            number = i;
            break;
        }
    }
    const bool isNew = number == definitions_.size();

    FilterRecordFields f{};
    // The number is sent only when it differs from the last one or nothing is defined yet.
    if (number != last_ || definitions_.empty()) {
        f.flags |= 0x80;
        // After restart definitions_ is empty: number 0 is new either way.
        f.numberField = dropReaders_ ? 0 : number + 1;
    }
    f.offset = use.offset;
    // Offsets of 258 or more set 0x40 and send offset-258, so 300 goes out as 42.
    if (f.offset >= 258) {
        f.flags |= 0x40;
        f.offset -= 258;
    }
    const uint32_t remembered = isNew ? 0 : lengths_[number];
    if (use.regionLength != remembered) {
        f.flags |= 0x20;
        f.regionLength = use.regionLength;
    }
    // Registers the reader sets by itself need not be sent.
    const uint32_t useCount = isNew ? 0 : useCounts_[number] + 1;
    // The defaults are R3 at the global address, R4 at the region length and R5 at the use count.
    // The use count is 0 on first use and the previous count plus 1 after that. Registers equal to
    // these defaults are omitted.
    const uint32_t defaults[7] = {0, 0, 0, kVmGlobalAddress, use.regionLength, useCount, 0};
    for (uint32_t i = 0; i < 7; i++) {
        if ((use.registerMask & (1u << i)) && use.registers[i] != defaults[i]) {
            f.registerMask |= 1u << i;
            f.registers[i] = use.registers[i];
        }
    }
    if (f.registerMask != 0)
        f.flags |= 0x10;
    if (isNew) {
        f.code = code;
        f.codeLength = codeLength;
    }
    if (!EncodeFilterRecord(f, out))
        return false;

    if (isNew) {
        definitions_.emplace_back(code, code + codeLength);
        lengths_.push_back(0);
        useCounts_.push_back(0);
    } else {
        useCounts_[number] = useCount;
    }
    lengths_[number] = use.regionLength;
    last_ = number;
    dropReaders_ = false;
    return true;
}
