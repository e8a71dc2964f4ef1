#include <errno.h>
#include <iconv.h>

#include "pack/code_page.h"

namespace {

// Converts from *in until the input is used up or a character cannot be taken,
// appending what came out. False at such a character (*in then points at it).
bool ConvertRun(iconv_t converter, char** in, size_t* inLeft, std::string& out) {
    char buffer[256];
    while (*inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof(buffer);
        size_t n = iconv(converter, in, inLeft, &to, &toLeft);
        out.append(buffer, to - buffer);
        if (n == (size_t)-1 && errno != E2BIG) return false;
    }
    return true;
}

// Some converters (1255, 1258) hold the last character back in case a combining
// mark follows: this lets it out.
void FlushConverter(iconv_t converter, std::string& out) {
    char buffer[256];
    char* to = buffer;
    size_t toLeft = sizeof(buffer);
    iconv(converter, nullptr, nullptr, &to, &toLeft);
    out.append(buffer, to - buffer);
}

// The length of the UTF-8 character that starts with lead.
size_t Utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

CodePageResult Utf8ToCodePage(const std::string& utf8, int codePage, std::string& out, std::string& unmappable) {
    out.clear();
    std::string name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open(name.c_str(), "UTF-8");
    if (converter == (iconv_t)-1) return kCodePageUnknown;
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    CodePageResult result = kCodePageConverted;
    if (!ConvertRun(converter, &in, &inLeft, out)) {
        // The character at the stop, whole.
        size_t length = Utf8Length((unsigned char)*in);
        unmappable.assign(in, length < inLeft ? length : inLeft);
        result = kCodePageUnmappable;
    } else {
        FlushConverter(converter, out);
    }
    // glibc quietly takes some characters to close look-alikes; only exact forms are
    // wanted, so each converted text must come back unchanged.
    if (result == kCodePageConverted && !out.empty()) {
        iconv_t back = iconv_open("UTF-8", name.c_str());
        if (back != (iconv_t)-1) {
            std::string again;
            char* from = const_cast<char*>(out.data());
            size_t fromLeft = out.size();
            ConvertRun(back, &from, &fromLeft, again);
            FlushConverter(back, again);
            iconv_close(back);
            if (again != utf8) {
                size_t i = 0;
                while (i < again.size() && i < utf8.size() && again[i] == utf8[i]) i++;
                while (i > 0 && ((unsigned char)utf8[i] & 0xC0) == 0x80) i--;
                unmappable = utf8.substr(i, Utf8Length((unsigned char)utf8[i]));
                result = kCodePageUnmappable;
            }
        }
    }
    iconv_close(converter);
    return result;
}

std::string CodePageToUtf8(const std::string& bytes, int codePage) {
    std::string out;
    iconv_t converter = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
    if (converter == (iconv_t)-1) return out;
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (!ConvertRun(converter, &in, &inLeft, out)) {
        out += "\xEF\xBF\xBD";  // a byte the code page leaves undefined
        in++;
        inLeft--;
    }
    iconv_close(converter);
    return out;
}
