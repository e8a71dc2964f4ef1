// Native routines for the seven filter programs that occur so often that they are
// recognised by length and CRC-32 instead of being interpreted.
#pragma once
#include <stdint.h>

class FilterVm;

enum StandardFilter : uint32_t {
    kFilterNone = 0,
    kFilterX86Calls = 1,
    kFilterX86CallsJumps = 2,
    kFilterIa64Branches = 3,
    kFilterRgbImage = 4,
    kFilterAudio = 5,
    kFilterDelta = 6,
    kFilterCaseEscape = 7,
};

struct StandardProgramId {
    uint32_t length;
    uint32_t crc;
    StandardFilter kind;
};
// The recognition table, in the order it is tried.
extern const StandardProgramId kStandardPrograms[7];

// The kind of a whole bytecode, or kFilterNone.
StandardFilter RecognizeStandardProgram(const uint8_t* code, uint32_t length);

// Largest regions the routines touch: converters work in place below the
// parameter area, decoders write their output right after the input.
static const int32_t kInPlaceFilterLimit = 0x3C000;
static const int32_t kSecondHalfFilterLimit = 0x1E000;

// Runs one routine on the VM's memory and registers (region at 0, length in R4).
// The output block fields in the parameter area tell what was produced; outputs
// that would include bytes the routine did not write are set to nothing.
void RunStandardFilter(StandardFilter kind, FilterVm& vm);

// The in-place converters on a plain buffer (also used by tests and the writer's
// round-trip checks). fileOffset is the number of bytes before the buffer.
void X86Decode(uint8_t* data, int32_t size, uint32_t fileOffset, bool jumpsToo);
void Ia64Decode(uint8_t* data, int32_t size, uint32_t fileOffset);

// Decoders from src (size bytes) to dst (size bytes unless stated); false when the
// parameters are refused (nothing written).
bool DeltaDecode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t channels);
bool RgbDecode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t widthPlus3, uint32_t redPos);
bool AudioDecode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t channels);
// Returns the decoded length (at most size). readPastEnd: src[size] may be read.
uint32_t CaseEscapeDecode(const uint8_t* src, uint8_t* dst, uint32_t size, bool readPastEnd);

// The audio predictor step shared by decoder and writer: given the state and the
// coded byte, yields the plain byte and advances.
struct AudioPredictor {
    uint32_t prevByte;
    int32_t prevDelta;
    int32_t d1, d2, d3;
    int32_t k1, k2, k3;
    uint32_t dif[7];
    uint32_t count;
};
void AudioPredictorReset(AudioPredictor& p);
// The prediction for the next sample (advances the delta history).
uint32_t AudioPredict(AudioPredictor& p);
// Feeds back the coded byte `cur` and the prediction it was coded against.
uint8_t AudioUpdate(AudioPredictor& p, uint32_t predicted, uint32_t cur);
