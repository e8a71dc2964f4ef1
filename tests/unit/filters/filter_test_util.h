// Helpers shared by the filter tests: assemble and parse a program, run it on a
// machine whose registers the test sets.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "pack/vm_assembler.h"
#include "support/test_ui.h"
#include "unpack/filter_queue.h"
#include "unpack/filter_vm.h"

struct ParsedProgram {
    FilterProgram program{};
    ParsedProgram() {}
    ~ParsedProgram() {
        FilterCodeFree(program.instructions);
        FilterBytesFree(program.programData);
        FilterBytesFree(program.globalBlock);
    }
    ParsedProgram(const ParsedProgram&) = delete;
    ParsedProgram& operator=(const ParsedProgram&) = delete;
    VmInstruction* code() { return program.instructions.data; }
    uint32_t count() const { return program.instructions.length; }
};

inline std::vector<uint8_t> Assemble(const VmAssembler& a) {
    std::vector<uint8_t> code;
    EXPECT_TRUE(a.assemble(code));
    return code;
}

inline bool Parse(ParsedProgram& p, const std::vector<uint8_t>& code) {
    return ParseFilterProgram(p.program, code.data(), (uint32_t)code.size());
}

// A machine with memory, fresh registers (R7 at the top of memory) and flags 0.
struct TestVm {
    FilterVm vm;
    TestVm() {
        ResetTestState();
        vm.ensureMemory();
        for (int i = 0; i < 7; i++)
            vm.R[i] = 0;
        vm.R[7] = kVmMemorySize;
        vm.flags = 0;
    }
    bool run(const VmAssembler& a) {
        ParsedProgram p;
        EXPECT_TRUE(Parse(p, Assemble(a)));
        return vm.execute(p.code(), p.count());
    }
};
