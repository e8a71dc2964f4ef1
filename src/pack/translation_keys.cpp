/*
 * Lists the installer texts a translation may replace and writes a template for them. kAllKeys is
 * filled from the message and dialog text tables through the KEZ_ macros, with string-table texts
 * given a null dialog. Keys() copies that table once, dropping repeats, and both the lookup and
 * the template read this list.
 */
#include "pack/translation_keys.h"

#include <string.h>

#include <vector>

#include "pack/translation_file.h"

namespace {

const TranslationKey kAllKeys[] = {
#define KEZ_STRING(name, id, text) {nullptr, text},
#include "base/message_strings.def"
#define KEZ_DIALOG_TEXT(dialog, text) {dialog, text},
#include "dialog_texts.inc"
#undef KEZ_DIALOG_TEXT
};

// A null dialog matches only another null dialog, so a string-table text and a dialog text with
// the same English stay apart.
bool SameKey(const TranslationKey& a, const TranslationKey& b) {
    bool bothStrings = a.dialog == nullptr && b.dialog == nullptr;
    bool sameDialog = bothStrings || (a.dialog != nullptr && b.dialog != nullptr && strcmp(a.dialog, b.dialog) == 0);
    return sameDialog && strcmp(a.english, b.english) == 0;
}

const std::vector<TranslationKey>& Keys() {
    static std::vector<TranslationKey> keys;
    // Built on the first call; the inner scan keeps the first of each repeated key, in table
    // order.
    if (keys.empty()) {
        for (const TranslationKey& key : kAllKeys) {
            bool repeated = false;
            for (const TranslationKey& k : keys) repeated = repeated || SameKey(k, key);
            if (!repeated) keys.push_back(key);
        }
    }
    return keys;
}

}  // namespace

const TranslationKey* TranslationKeys(size_t* count) {
    *count = Keys().size();
    return Keys().data();
}

bool IsTranslationKey(const std::string& dialog, const std::string& english) {
    // An empty dialog string maps to null, the string-table form. The probe points into the
    // arguments and is used only within this call.
    TranslationKey probe = {dialog.empty() ? nullptr : dialog.c_str(), english.c_str()};
    for (const TranslationKey& key : Keys())
        if (SameKey(key, probe)) return true;
    return false;
}

std::string TranslationTemplate(int codePage) {
    std::string text =
        "# Translation of the installer's texts, for kez a -sfx -lang FILE. UTF-8.\n"
        "# Fill in the second text of each line; an empty one stays English.\n"
        "codepage " + std::to_string(codePage) + "\n"
        "# rtl\n"
        "# scale STARTDLG 100 100\n";
    const TranslationKey* previous = nullptr;
    for (const TranslationKey& key : Keys()) {
        // A header is written whenever the dialog differs from the key before, so a dialog whose
        // texts are not adjacent gets more than one header.
        bool newGroup = previous == nullptr || (previous->dialog == nullptr) != (key.dialog == nullptr) ||
                        (key.dialog != nullptr && strcmp(previous->dialog, key.dialog) != 0);
        if (newGroup) text += key.dialog != nullptr ? "\n# Dialog " + std::string(key.dialog) + "\n" : "\n# Messages\n";
        previous = &key;
        if (key.dialog != nullptr) text += std::string(key.dialog) + " ";
        // Keys has no repeats, so the template never trips ReadTranslationFile's "translated
        // twice" check.
        text += QuoteTranslationText(key.english) + " = \"\"\n";
    }
    return text;
}
