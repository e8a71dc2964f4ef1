// The question of a TempMode value: "question@title" (when the value has no comma)
// or the first two fields. In the question, "\\" stands for a backslash and "\n"
// for a line break.
#pragma once
#include <stddef.h>

// field1 and field2 are the value's first two fields. question and title hold
// size bytes each; longer texts are cut there.
void SplitTempQuestion(const char* value, const char* field1, const char* field2, char* question, char* title,
                       size_t size);
