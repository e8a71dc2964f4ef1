// Conversions between the installer's notes and license texts and the HTML the
// viewer loads, and back to plain text when no browser is available.
#pragma once
#include <stddef.h>

// True when a "</" is followed by a '>' 2 to 19 characters after the '<'.
bool HasEndTag(const char* text);

// Turns plain text into simple HTML in place: a style block in front, every line
// end (CR LF, LF or CR) as <br>, runs of spaces kept with &nbsp;. The buffer holds bufferSize bytes;
// 6 x the text length + 256 is always enough. False (buffer unchanged) without
// memory for the work copy.
bool TextToHtml(char* buffer, size_t bufferSize);

// The document the browser loads: the text inside an html element (a text that
// starts with its own "<html>" keeps it), with a header declaring UTF-8 when
// utf8Header is set, and as simple HTML when the text has no end tag. buffer holds
// bufferSize bytes (6 x the text length + 256 always suffice). Returns the length;
// *charset is the offset of the declared "utf-8" (0 without a header).
size_t ComposeHtmlDocument(const char* text, bool utf8Header, char* buffer, size_t bufferSize, size_t* charset);

// Plain text of an HTML text: tags dropped, the entities of & < > " ' and the
// no-break space as their characters and other entities dropped, </p> as an empty
// line, <br> as a line break, runs of spaces folded. Without end tags only spaces
// are folded. A new malloc'd string no longer than text; null without memory.
char* HtmlToText(const char* text);
