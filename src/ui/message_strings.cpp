#include "ui/message_strings.h"

namespace {
struct StringEntry {
    int id;
    const char* text;
};
const StringEntry kStrings[] = {
#define KEZ_STRING(id, text) {id, text},
#include "ui/message_strings.def"
#undef KEZ_STRING
};
}  // namespace

const char* EnglishText(int id) {
    for (const StringEntry& e : kStrings)
        if (e.id == id) return e.text;
    return nullptr;
}
