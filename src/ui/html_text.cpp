/*
 * Converts texts both ways between plain text and the HTML the viewer loads. HasEndTag is the test
 * for HTML: ComposeHtmlDocument wraps the text in an html element with an optional UTF-8 header,
 * then runs TextToHtml over the whole buffer when the text has no end tag, and shifts the charset
 * offset by the style block it inserts. HtmlToText undoes the markup for display without a
 * browser, folding whitespace only when HasEndTag finds HTML.
 */
#include "ui/html_text.h"

#include <stdlib.h>
#include <string.h>

namespace {
const char kStyleBlock[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const char kHtmlStart[] = "<html>";
const char kHtmlEnd[] = "</html>";
const char kHeadStart[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char kHeadCharset[] = "utf-8\"></head>";

// Only the text's letters are lowered, so the prefix must be written in lower case. A text shorter
// than the prefix fails at its terminator, which never equals a prefix character.
bool StartsNoCase(const char* text, const char* prefix) {
    for (; *prefix != 0; text++, prefix++) {
        char a = *text, b = *prefix;
        if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}
// The character of a named entity (with its '&' and ';'), 0 for others.
char EntityCharacter(const char* entity, size_t length) {
    static const struct {
        const char* name;
        char character;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
                     {"&#39;", '\''}, {"&nbsp;", ' '}};
    for (const auto& e : kEntities)
        if (strlen(e.name) == length && memcmp(entity, e.name, length) == 0) return e.character;
    return 0;
}

}  // namespace

bool HasEndTag(const char* text) {
    for (const char* p = text; *p != 0; p++) {
        // For "</b>", i = 3 finds the '>' and returns true.
        if (p[0] != '<' || p[1] != '/') continue;
        // Stop at the terminator: nothing beyond the text is looked at.
        for (int i = 2; i <= 19 && p[i - 1] != 0; i++)
            if (p[i] == '>') return true;
    }
    return false;
}

bool TextToHtml(char* buffer, size_t bufferSize) {
    if (bufferSize == 0) return false;
    char* out = (char*)malloc(bufferSize);
    if (out == nullptr) return false;
    size_t n = 0;
    size_t limit = bufferSize - 1;
    auto put = [&](const char* s, size_t length) {
        // Output past limit is clipped, leaving room for the terminator at out[n].
        if (length > limit - n) length = limit - n;
        memcpy(out + n, s, length);
        n += length;
    };
    put(kStyleBlock, sizeof(kStyleBlock) - 1);
    const char* p = buffer;
    while (*p != 0 && n < limit) {
        // Every line end as written (a pasted license keeps its numbered lines).
        if (*p == '\r' || *p == '\n') {
            put("<br>", 4);
            // CR LF makes one <br>; a lone CR or LF makes one each.
            p += (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
            continue;
        }
        // The first space of a run stays a space and each following one becomes &nbsp;, so "a  b"
        // gives "a &nbsp;b".
        if (*p == ' ' && p > buffer && p[-1] == ' ')
            put("&nbsp;", 6);
        else
            put(p, 1);
        p++;
    }
    out[n] = 0;
    memcpy(buffer, out, n + 1);
    free(out);
    return true;
}

size_t ComposeHtmlDocument(const char* text, bool utf8Header, char* buffer, size_t bufferSize, size_t* charset) {
    *charset = 0;
    if (bufferSize == 0) return 0;
    size_t used = 0;
    auto append = [&](const char* part) {
        size_t length = strlen(part);
        if (length > bufferSize - 1 - used) length = bufferSize - 1 - used;
        memcpy(buffer + used, part, length);
        used += length;
        buffer[used] = 0;
    };
    bool endTag = HasEndTag(text);
    buffer[0] = 0;
    append(kHtmlStart);
    if (utf8Header) {
        append(kHeadStart);
        *charset = used;
        append(kHeadCharset);
    }
    const char* body = text;
    while (*body == ' ') body++;
    if (StartsNoCase(body, kHtmlStart)) {
        append(body + sizeof(kHtmlStart) - 1);
    } else {
        append(text);
        append(kHtmlEnd);
    }
    // The text decides, not the header's end tags. The style block then goes in
    // front, moving the header; nothing in the header itself changes.
    if (!endTag && TextToHtml(buffer, bufferSize) && *charset != 0) *charset += sizeof(kStyleBlock) - 1;
    return strlen(buffer);
}

char* HtmlToText(const char* text) {
    size_t length = strlen(text);
    char* out = (char*)malloc(length + 1);
    if (out == nullptr) return nullptr;
    bool html = HasEndTag(text);
    size_t n = 0;
    auto endsWithSpace = [&]() { return n > 0 && out[n - 1] == ' '; };
    const char* p = text;
    while (*p != 0) {
        while (*p != 0 && *p != '<') {
            char c = *p;
            // In HTML a line break becomes at most one space, and none at the start of the output.
            if (html && (c == '\r' || c == '\n')) {
                if (n > 0 && !endsWithSpace()) out[n++] = ' ';
                p++;
            } else if (html && c == '&') {
                const char* semicolon = nullptr;
                // The ';' is searched for within 20 characters. Without one, the '&' is kept as
                // written.
                for (int i = 0; i < 20 && p[i] != 0; i++)
                    if (p[i] == ';') {
                        semicolon = p + i;
                        break;
                    }
                if (semicolon != nullptr) {
                    // The entities that stand for a character keep it: dropping
                    // "&amp;" or "&lt;" would change what a license says. Others go.
                    char decoded = EntityCharacter(p, semicolon - p + 1);
                    // A no-break space is dropped at the start or after a space, so it folds like
                    // any other space.
                    if (decoded != 0 && !(decoded == ' ' && (n == 0 || endsWithSpace()))) out[n++] = decoded;
                    p = semicolon + 1;
                } else {
                    out[n++] = c;
                    p++;
                }
            } else if (c == ' ' && endsWithSpace()) {
                p++;
            } else {
                out[n++] = c;
                p++;
            }
        }
        if (*p == 0) break;
        // The line ends take no more room than the tag they replace.
        if (StartsNoCase(p, "</p>")) {
            memcpy(out + n, "\r\n\r\n", 4);
            n += 4;
        } else if (StartsNoCase(p, "<br>")) {
            memcpy(out + n, "\r\n", 2);
            n += 2;
        }
        // Everything from <style> to just past "</style>" (8 characters) is skipped; an unclosed
        // style block drops the rest of the text.
        if (StartsNoCase(p, "<style>")) {
            const char* close = p;
            while (*close != 0 && !StartsNoCase(close, "</style>")) close++;
            p = *close != 0 ? close + 8 : close;
        } else {
            // A tag without '>' drops the rest of the text.
            const char* close = strchr(p, '>');
            p = close != nullptr ? close + 1 : p + strlen(p);
        }
    }
    out[n] = 0;
    return out;
}
