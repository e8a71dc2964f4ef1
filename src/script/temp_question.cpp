/*
 * Picks the question and title for the TempMode prompt, from a single "question@title" value or
 * from the value's first two fields, then turns the escapes in the question into text; the title
 * is kept as written.
 */
#include "script/temp_question.h"

#include <string.h>

#include "platform/text_encoding.h"
#include "script/bounded_text.h"

namespace {

// In place: the text only gets shorter.
void ApplyEscapes(char* text) {
    // Each escape writes one byte for two read, so out never gets ahead of p and the rewrite can
    // share the buffer.
    char* out = text;
    for (const char* p = text; *p != 0;) {
        if (p[0] == '\\' && p[1] == '\\') {
            *out++ = '\\';
            p += 2;
        } else if (p[0] == '\\' && p[1] == 'n') {
            *out++ = '\n';
            p += 2;
        } else {
            const char* next = NextChar(p);
            while (p < next) *out++ = *p++;
        }
    }
    *out = 0;
}

}  // namespace

void SplitTempQuestion(const char* value, const char* field1, const char* field2, char* question, char* title,
                       size_t size) {
    question[0] = 0;
    title[0] = 0;
    const char* at = FindCharMb(value, '@');
    if (FindCharMb(value, ',') == nullptr && at != nullptr) {
        CopyCut(question, size, value);
        size_t n = (size_t)(at - value);
        // The cut only applies when the '@' lies inside what CopyCut kept; a longer value is
        // already shorter than n.
        if (n < strlen(question)) question[n] = 0;
        CopyCut(title, size, at + 1);
    }
    // A value ending in '@' leaves the title empty too, so the fields then replace the question as
    // well.
    if (title[0] == 0) {
        CopyCut(question, size, field1);
        CopyCut(title, size, field2);
    }
    ApplyEscapes(question);
}
