// The English texts of the installer stub that a translation can replace: every
// string-table text and every dialog caption and control text, as built.
#pragma once
#include <stddef.h>

#include <string>

struct TranslationKey {
    const char* dialog;   // null for string-table texts
    const char* english;
};

// The keys in resource order, without repeats.
const TranslationKey* TranslationKeys(size_t* count);

bool IsTranslationKey(const std::string& dialog, const std::string& english);

// A translation file to fill in: settings, then every key with an empty
// translation, for the code page given.
std::string TranslationTemplate(int codePage);
