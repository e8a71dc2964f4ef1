// Filter records, bytecode and the native routines under arbitrary input.
//
// The input is a little script of operations:
//   0: a raw record (first byte, body length, body) given to addFilter
//   1: a record built by the writer for a standard or tiny program with fuzzed fields
//   2: decode some bytes into the window and flush through the queue
//   3: bytecode parsed and run on a machine with fuzzed registers and memory
//   4: a native routine with fuzzed registers over fuzzed memory
// Outputs must lie inside the machine's memory; everything read is touched so the
// sanitizers see it.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "pack/filter_record_writer.h"
#include "support/test_ui.h"
#include "unpack/filter_queue.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool empty() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= (uint32_t)byte() << (8 * i);
        return v;
    }
    // A value that is often small or near the interesting limits.
    uint32_t number() {
        switch (byte() & 3) {
        case 0: return byte();
        case 1: return byte() | ((uint32_t)byte() << 8);
        case 2: return 0x1E000 - 8 + (byte() & 15);
        default: return u32();
        }
    }
};

volatile uint8_t g_sink;

void Touch(const uint8_t* data, uint32_t size) {
    uint8_t x = 0;
    for (uint32_t i = 0; i < size; i++)
        x ^= data[i];
    g_sink = x;
}

struct Window {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x400000);
    uint64_t written = 0;
    static void writeWindow(void* c, uint32_t from, uint32_t to) {
        // Window ranges are the decoder's own bytes: only their bounds matter here.
        Window* w = (Window*)c;
        if (from > 0x3FFFFF || to > 0x3FFFFF)
            __builtin_trap();
        w->written += (to - from) & 0x3FFFFF;
    }
    static void writeFiltered(void* c, const uint8_t* data, uint32_t size) {
        Touch(data, size);
        ((Window*)c)->written += size;
    }
    static uint64_t writtenSize(void* c) { return ((Window*)c)->written; }
};

void CheckOutput(const FilterVm& vm, const uint8_t* out, uint32_t size) {
    if (size == 0)
        return;
    if (out < vm.memory || out + size > vm.memory + kVmMemorySize)
        __builtin_trap();
    Touch(out, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Window* window = new Window();
    static bool once = false;
    if (!once) {
        ResetTestState();
        once = true;
    }
    window->written = 0;
    Input in{data, size, 0};
    FilterQueue queue;
    queue.vm().budget = 20000;
    FilterRecordWriter writer;
    uint32_t outPos = in.u32() & kFilterWindowMask;
    uint32_t flushedPos = outPos;
    FilterVm vm;
    vm.budget = 20000;
    vm.ensureMemory();

    for (int steps = 0; steps < 64 && !in.empty(); steps++) {
        switch (in.byte() % 5) {
        case 0: {
            uint8_t first = in.byte();
            uint32_t length = in.byte();
            if (length > in.size - in.pos)
                length = (uint32_t)(in.size - in.pos);
            std::vector<uint8_t> body(in.data + in.pos, in.data + in.pos + length);
            in.pos += length;
            queue.addFilter(first, body.data(), length, outPos, flushedPos);
            break;
        }
        case 1: {
            FilterUse use{};
            use.kind = (StandardFilter)(in.byte() % 8);
            static const uint8_t tiny[] = {0x00, 0x00};  // check byte 0, then zero bits
            use.code = tiny;
            use.codeLength = sizeof(tiny);
            use.offset = in.number();
            use.regionLength = in.number();
            use.registerMask = in.byte() & 0x7F;
            for (int i = 0; i < 7; i++)
                use.registers[i] = (use.registerMask >> i) & 1 ? in.number() : 0;
            std::vector<uint8_t> record;
            if (writer.write(use, record) && record.size() > 1) {
                size_t header = (record[0] & 7) == 6 ? 2 : (record[0] & 7) == 7 ? 3 : 1;
                queue.addFilter(record[0], record.data() + header, (uint32_t)(record.size() - header),
                                outPos, flushedPos);
            }
            break;
        }
        case 2: {
            uint32_t advance = in.number() & 0x3FFFF;
            uint32_t room = flushedPos == outPos ? 0x400000 : ((flushedPos - outPos) & kFilterWindowMask);
            if (advance >= room)
                advance = room - 1;
            for (uint32_t i = 0; i < advance; i++)
                window->bytes[(outPos + i) & kFilterWindowMask] = in.empty() ? (uint8_t)i : in.byte();
            outPos = (outPos + advance) & kFilterWindowMask;
            FilterSink sink{window, Window::writeWindow, Window::writeFiltered, Window::writtenSize};
            flushedPos = queue.flushWindow(window->bytes.data(), flushedPos, outPos, sink);
            break;
        }
        case 3: {
            uint32_t length = in.byte() + 1;
            if (length > in.size - in.pos)
                length = (uint32_t)(in.size - in.pos);
            std::vector<uint8_t> code(in.data + in.pos, in.data + in.pos + length);
            in.pos += length;
            if (!code.empty()) {
                // Make the check byte right so the bytecode itself is parsed.
                uint8_t x = 0;
                for (size_t i = 1; i < code.size(); i++)
                    x ^= code[i];
                code[0] = x;
            }
            FilterProgram program{};
            ParseFilterProgram(program, code.data(), (uint32_t)code.size());
            for (int i = 0; i < 8; i++)
                vm.R[i] = in.number();
            vm.flags = in.u32();
            vm.execute(program.instructions.data, program.instructions.length);
            uint8_t* out;
            uint32_t outSize;
            vm.takeOutput(&out, &outSize);
            CheckOutput(vm, out, outSize);
            FilterCodeFree(program.instructions);
            FilterBytesFree(program.programData);
            break;
        }
        default: {
            StandardFilter kind = (StandardFilter)(in.byte() % 9);
            for (int i = 0; i < 7; i++)
                vm.R[i] = in.number();
            vm.R[7] = kVmMemorySize;
            vm.writeU32(kVmGlobalAddress + kVmOutputSizeOffset, in.number());
            vm.writeU32(kVmGlobalAddress + kVmOutputPositionOffset, in.number());
            uint32_t fill = in.byte() * 64u;
            for (uint32_t i = 0; i < fill && !in.empty(); i++)
                vm.memory[i] = in.byte();
            RunStandardFilter(kind, vm);
            uint8_t* out;
            uint32_t outSize;
            vm.takeOutput(&out, &outSize);
            CheckOutput(vm, out, outSize);
            break;
        }
        }
    }
    FilterSink sink{window, Window::writeWindow, Window::writeFiltered, Window::writtenSize};
    queue.flushWindow(window->bytes.data(), flushedPos, outPos, sink);
    return 0;
}
