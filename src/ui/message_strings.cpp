#include "ui/message_strings.h"

#include <stddef.h>

#include "base/message_ids.h"

namespace {
struct StringEntry {
    int id;
    const char* text;
};
const StringEntry kStrings[] = {
#define KEZ_STRING(name, id, text) {name, text},
#include "base/message_strings.def"
};

// One line per id: the list is kept in rising order, so a repeated id shows.
constexpr int kIds[] = {
#define KEZ_STRING(name, id, text) id,
#define KEZ_NO_TEXT(name, id) id,
#include "base/message_strings.def"
};
constexpr bool IdsRise() {
    for (size_t i = 1; i < sizeof(kIds) / sizeof(kIds[0]); i++)
        if (kIds[i] <= kIds[i - 1]) return false;
    return true;
}
static_assert(IdsRise(), "message_strings.def: every id once, in rising order");
}  // namespace

const char* EnglishText(int id) {
    for (const StringEntry& e : kStrings)
        if (e.id == id) return e.text;
    return nullptr;
}
