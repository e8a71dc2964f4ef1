#include "pack/archive_writer.h"

// The compact Unicode name form: a high byte shared by many units, then groups of
// four two-bit operations, each group led by its flag byte. Units that equal the
// narrow byte at the same position go as runs of 3 to 129.
void EncodeUnicodeName(const char* narrow, const WideChar* wide, ByteBuffer& out) {
    const uint8_t* b = (const uint8_t*)narrow;
    size_t narrowLength = 0;
    while (b[narrowLength] != 0) narrowLength++;
    size_t length = 0;
    while (wide[length] != 0) length++;

    // The most frequent non-zero high byte.
    uint32_t counts[256] = {0};
    for (size_t i = 0; i < length; i++)
        if (wide[i] >> 8) counts[wide[i] >> 8]++;
    uint8_t high = 0;
    for (int h = 1; h < 256; h++)
        if (counts[h] > counts[high]) high = (uint8_t)h;
    uint8_t first = high;
    out.Append(&first, 1);

    size_t flagAt = 0;
    int opsInGroup = 4;
    size_t o = 0;
    while (o < length) {
        if (opsInGroup == 4) {
            uint8_t zero = 0;
            flagAt = out.Length();
            out.Append(&zero, 1);
            opsInGroup = 0;
        }
        size_t run = 0;
        while (o + run < length && o + run < narrowLength && run < 129 && wide[o + run] == b[o + run]) run++;
        uint8_t op;
        if (run >= 3) {
            op = 3;
            uint8_t l = (uint8_t)(run - 2);
            out.Append(&l, 1);
            o += run;
        } else {
            WideChar w = wide[o];
            uint8_t lo = (uint8_t)w;
            if ((w >> 8) == 0) {
                op = 0;
                out.Append(&lo, 1);
            } else if ((w >> 8) == high) {
                op = 1;
                out.Append(&lo, 1);
            } else {
                op = 2;
                uint8_t pair[2] = {lo, (uint8_t)(w >> 8)};
                out.Append(pair, 2);
            }
            o++;
        }
        out.Data()[flagAt] |= (uint8_t)(op << (6 - 2 * opsInGroup));
        opsInGroup++;
    }
}
