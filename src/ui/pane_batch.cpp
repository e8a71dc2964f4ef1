#include "ui/pane_batch.h"

#include <string.h>

void PaneBatch::addLine(const char* text, uint32_t now, bool shown) {
    size_t n = strlen(text);
    if (n + 3 > kCapacity) {
        // Longer than the whole batch: it goes on its own, after what waits.
        flush();
        insert_(context_, text);
        insert_(context_, "\r\n");
        return;
    }
    while (n + 3 > kCapacity - length_) {
        if (shown)
            flush();
        else
            dropOldest();
    }
    if (length_ == 0) firstTick_ = now;
    memcpy(text_ + length_, text, n);
    length_ += (uint32_t)n;
    text_[length_++] = '\r';
    text_[length_++] = '\n';
    text_[length_] = 0;
    flushIfDue(now, shown);
}

// Drops the older half of the lines, cut after a line's end (the last character
// always ends a line).
void PaneBatch::dropOldest() {
    uint32_t cut = length_ / 2;
    while (text_[cut++] != '\n') {
    }
    length_ -= cut;
    memmove(text_, text_ + cut, length_ + 1);
}

void PaneBatch::flush() {
    if (length_ == 0) return;
    insert_(context_, text_);
    length_ = 0;
    text_[0] = 0;
}
