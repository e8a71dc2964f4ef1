// Assembler for filter machine programs: instructions with register, immediate and
// memory operands and labels, encoded into the bytecode form the decoder parses
// (check byte first, optional constant data, padding made of whole instructions).
#pragma once
#include <stdint.h>

#include <vector>

#include "unpack/filter_program.h"

class BitWriter;

struct AsmOperand {
    uint8_t kind;       // VmOperandKind, or kAsmLabel
    uint8_t reg;
    uint32_t value;     // immediate, or label number
    uint32_t displacement;
};
static const uint8_t kAsmLabel = 0x80;

inline AsmOperand VmNone() { return AsmOperand{kVmOperandNone, kVmNoBase, 0, 0}; }
inline AsmOperand VmReg(uint32_t r) { return AsmOperand{kVmOperandRegister, (uint8_t)(r & 7), 0, 0}; }
inline AsmOperand VmImm(uint32_t v) { return AsmOperand{kVmOperandImmediate, kVmNoBase, v, 0}; }
inline AsmOperand VmMem(uint32_t base, uint32_t disp = 0) { return AsmOperand{kVmOperandMemory, (uint8_t)(base & 7), 0, disp}; }
inline AsmOperand VmAbs(uint32_t address) { return AsmOperand{kVmOperandMemory, kVmNoBase, 0, address}; }
inline AsmOperand VmLabel(uint32_t label) { return AsmOperand{kAsmLabel, kVmNoBase, label, 0}; }

// Writes v in the machine's number coding (6, 10, 14, 18 or 34 bits).
void PutVmNumber(BitWriter& w, uint32_t v);

class VmAssembler {
public:
    uint32_t newLabel();
    void bind(uint32_t label);
    void emit(uint32_t opcode, AsmOperand a = VmNone(), AsmOperand b = VmNone(), bool byteMode = false);
    void emitByte(uint32_t opcode, AsmOperand a, AsmOperand b = VmNone()) { emit(opcode, a, b, true); }
    void setProgramData(const uint8_t* data, uint32_t size) { data_.assign(data, data + size); }

    // The bytecode; false when a label was used but never bound.
    bool assemble(std::vector<uint8_t>& code) const;

private:
    struct Item {
        uint32_t opcode;
        bool byteMode;
        AsmOperand a, b;
    };
    std::vector<Item> items_;
    std::vector<uint32_t> labels_;  // instruction index, or UINT32_MAX while unbound
    std::vector<uint8_t> data_;
};
