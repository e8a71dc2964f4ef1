// Conversions between the installer's notes and license texts and the HTML the
// viewer loads, and back to plain text when no browser is available.
#pragma once
#include <stddef.h>

// True when a "</" is followed by a '>' 2 to 19 characters after the '<'.
bool HasEndTag(const char* text);

// Turns plain text into simple HTML in place: a style block in front, blank lines
// as <br>, runs of spaces kept with &nbsp;. The buffer holds bufferSize bytes;
// 6 x the text length + 256 is always enough. False (buffer unchanged) without
// memory for the work copy.
bool TextToHtml(char* buffer, size_t bufferSize);

// Plain text of an HTML text: tags and entities dropped, </p> as an empty line,
// <br> as a line break, runs of spaces folded. Without end tags only spaces are
// folded. A new malloc'd string no longer than text; null without memory.
char* HtmlToText(const char* text);
