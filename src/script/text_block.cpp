/*
 * Gathers the lines of a braced block into one CR LF text on the heap, reading them through
 * ReadScriptLine without values. Skipping leading '{' lines, stopping at '}' and refusing a line
 * that would overflow all happen in one pass.
 */
#include "script/text_block.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "script/script_line.h"

char* ReadTextBlock(const char* position) {
    char* block = (char*)malloc(kTextBlockSize);
    if (block == nullptr) ReportOutOfMemory();
    block[0] = 0;
    size_t used = 0;
    // A ScriptLine holds eight 4096-byte arrays, so it is allocated here rather than kept on the
    // stack.
    ScriptLine* line = (ScriptLine*)malloc(sizeof(ScriptLine));
    if (line == nullptr) ReportOutOfMemory();
    while ((position = ReadScriptLine(position, false, line)) != nullptr) {
        if (used == 0 && line->name[0] == '{') continue;
        if (line->name[0] == '}') break;
        // Bound example: with used at 65530, a 4-character line needs 65536 bytes with CR LF and
        // terminator, so the block ends before it.
        size_t length = strlen(line->name);
        while (length > 0 && line->name[length - 1] == ' ') length--;
        // Whole lines only: a cut one would end the text in the middle of a word.
        if (used + length + 2 >= kTextBlockSize) break;
        memcpy(block + used, line->name, length);
        used += length;
        block[used++] = '\r';
        block[used++] = '\n';
        block[used] = 0;
    }
    free(line);
    return block;
}
