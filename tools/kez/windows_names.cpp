/*
 * Checks stored names for problems on Windows, where the installer extracts them. Each name is
 * split at '\'. Its first component that Windows cannot create is reported, and checking of that
 * name stops there. A map keyed by the lower-cased name records the first spelling seen, which
 * catches exact repeats and names that differ only in case. Any report sets the warning exit code,
 * and the names are still stored.
 */
#include "windows_names.h"

#include <string.h>

#include <map>

#include "base/error_report.h"
#include "console_ui.h"

namespace {

// Only ASCII A–Z are folded, so names differing in case of non-ASCII letters are not seen as
// colliding.
std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

// What is wrong with one component on Windows; empty when nothing.
std::string ComponentProblem(const std::string& part) {
    for (unsigned char c : part) {
        if (c < 0x20) return "a control character";
        if (strchr("<>:\"|?*", c) != nullptr) return std::string("the character '") + (char)c + "'";
    }
    // part is never empty here, because the caller skips empty components.
    char last = part.back();
    if (last == '.' || last == ' ') return last == '.' ? "a trailing dot" : "a trailing space";
    // Device names, with any extension.
    std::string stem = Lower(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // The stem is the text before the first dot, with trailing spaces removed. So "Con .txt" gives
    // "con" and is reported.
    static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
    for (const char* d : kDevices)
        if (stem == d) return "a device name";
    // Only digits 1–9 count, so "com0" and "com10" pass.
    if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '1' &&
        stem[3] <= '9')
        return "a device name";
    return "";
}

}  // namespace

void WarnAboutWindowsNames(const std::vector<std::string>& names) {
    bool any = false;
    std::map<std::string, std::string> seen;  // lower-case name -> first stored name
    for (const std::string& name : names) {
        std::string shown = ShownName(name.c_str());
        size_t from = 0;
        // The condition is <= so that a final component with no '\' after it is still checked.
        // After the last cut, from becomes size+1 and the loop ends.
        while (from <= name.size()) {
            size_t cut = name.find('\\', from);
            if (cut == std::string::npos) cut = name.size();
            std::string part = name.substr(from, cut - from);
            std::string problem = part.empty() ? "" : ComponentProblem(part);
            if (!problem.empty()) {
                ReportError("%s: %s cannot be created on Windows (%s)", shown.c_str(), part.c_str(), problem.c_str());
                any = true;
                break;
            }
            from = cut + 1;
        }
        // Only the first spelling is kept, so a third variant is reported against the first, not
        // the second.
        auto found = seen.find(Lower(name));
        if (found == seen.end()) {
            seen[Lower(name)] = name;
        } else if (found->second == name) {
            ReportError("%s is stored twice: the second copy replaces the first when extracted", shown.c_str());
            any = true;
        } else {
            ReportError("%s and %s differ only in case: Windows extracts them to one file",
                        ShownName(found->second.c_str()).c_str(), shown.c_str());
            any = true;
        }
    }
    if (any) RecordExitCode(kExitWarning);
}
