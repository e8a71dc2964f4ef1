/*
 * Collects instructions, labels and constant data, then packs them bit by bit into filter
 * bytecode: a check byte, the optional data, then per instruction its opcode, an optional
 * byte-mode bit and its operands, and padding to a whole byte. Labels may be bound before or after
 * the jumps naming them, since only assemble resolves them.
 */
#include "pack/vm_assembler.h"

#include "pack/bit_writer.h"

// A two-bit tag picks the width: 0 for 4 bits, 1 for 8, 2 for 16, 3 for 32; values from 0xFFFFFF00
// up take tag 1, a zero nibble and their low byte, so 0xFFFFFFF0 costs 14 bits instead of 34.
void PutVmNumber(BitWriter& w, uint32_t v) {
    if (v < 16) {
        w.put(0, 2);
        w.put(v, 4);
    } else if (v < 256) {
        w.put(1, 2);
        w.put(v, 8);
    } else if (v >= 0xFFFFFF00u) {
        w.put(1, 2);
        w.put(0, 4);
        w.put(v & 0xFF, 8);
    } else if (v < 0x10000) {
        w.put(2, 2);
        w.put(v, 16);
    } else {
        w.put(3, 2);
        w.put(v, 32);
    }
}

uint32_t VmAssembler::newLabel() {
    labels_.push_back(UINT32_MAX);
    return (uint32_t)labels_.size() - 1;
}

void VmAssembler::bind(uint32_t label) {
    // A label names the index of the next instruction to be emitted.
    labels_[label] = (uint32_t)items_.size();
}

void VmAssembler::emit(uint32_t opcode, AsmOperand a, AsmOperand b, bool byteMode) {
    items_.push_back(Item{opcode, byteMode, a, b});
}

static void PutOperand(BitWriter& w, const AsmOperand& op, bool byteMode) {
    switch (op.kind) {
    case kVmOperandRegister:
        // A 1 bit, then the register's three bits.
        w.put(8 | op.reg, 4);
        break;
    case kVmOperandImmediate:
        w.put(0, 2);
        if (byteMode)
            w.put(op.value & 0xFF, 8);
        else
            PutVmNumber(w, op.value);
        break;
    case kVmOperandMemory:
        if (op.reg == kVmNoBase) {
            w.put(7, 4);  // 0111
            PutVmNumber(w, op.displacement);
        } else if (op.displacement == 0) {
            w.put(2 << 3 | op.reg, 6);  // 010rrr
            break;
        } else {
            w.put(6 << 3 | op.reg, 7);  // 0110rrr
            PutVmNumber(w, op.displacement);
        }
        break;
    default:
        break;
    }
}

static void PutOpcode(BitWriter& w, uint32_t opcode) {
    // Opcodes from 8 on get 24 added and take 6 bits, so they begin with a 1: opcode 8 becomes
    // 100000.
    if (opcode < 8)
        w.put(opcode, 4);
    else
        w.put(opcode + 24, 6);
}

bool VmAssembler::assemble(std::vector<uint8_t>& code) const {
    BitWriter w;
    w.put(0, 8);  // check byte, filled in below
    if (data_.empty()) {
        w.put(0, 1);
    } else {
        w.put(1, 1);
        PutVmNumber(w, (uint32_t)data_.size() - 1);
        for (uint8_t b : data_)
            w.put(b, 8);
    }
    for (const Item& it : items_) {
        uint8_t flags = kVmOpcodeFlags[it.opcode];
        PutOpcode(w, it.opcode);
        if (flags & kVmHasByteMode)
            w.put(it.byteMode ? 1 : 0, 1);
        uint32_t operands = flags & kVmOperandMask;
        AsmOperand a = it.a;
        if (a.kind == kAsmLabel) {
            if (a.value >= labels_.size() || labels_[a.value] == UINT32_MAX)
                return false;
            // Jumps use the absolute form: instruction index + 256.
            a = VmImm(labels_[a.value] + 256);
        }
        if (operands >= 1)
            PutOperand(w, a, it.byteMode);
        if (operands == 2)
            PutOperand(w, it.b, it.byteMode);
    }
    // The parser reads instructions while whole bytes remain, so the last byte is
    // filled with NOPs (6 bits) and at most one MOV R0,R0 (13 bits).
    uint32_t need = (uint32_t)((8 - (w.bitCount() & 7)) & 7);
    if (need != 0) {
        bool mov = (need & 1) != 0;
        // Odd need takes the MOV to fix parity: need 3 gives rest (3+3)%8=6, one NOP, 13+6=19
        // bits, 3 mod 8; need 2 gives three NOPs, 18 bits. rest is always even, and multiples of 6
        // reach 0, 6, 4 and 2 mod 8, so the loop ends.
        uint32_t rest = (need + (mov ? 8 - 13 % 8 : 0)) % 8;  // bits left for NOPs, mod 8
        uint32_t nops = 0;
        while ((nops * 6) % 8 != rest)
            nops++;
        if (mov) {
            PutOpcode(w, kVmMov);
            w.put(0, 1);
            w.put(8, 4);
            w.put(8, 4);
        }
        for (uint32_t i = 0; i < nops; i++)
            PutOpcode(w, kVmNop);
    }
    w.finish();
    code.assign(w.data(), w.data() + w.size());
    uint8_t x = 0;
    // The check byte is the XOR of every byte after it.
    for (size_t i = 1; i < code.size(); i++)
        x ^= code[i];
    code[0] = x;
    return true;
}
