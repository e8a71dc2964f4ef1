#include "ui/pane_batch.h"

#include <string.h>

void PaneBatch::addLine(const char* text, uint32_t now, bool shown) {
    size_t n = strlen(text);
    if (n + 3 > kCapacity - length_) flush();
    if (n + 3 > kCapacity) {
        insert_(context_, text);
        insert_(context_, "\r\n");
        return;
    }
    if (length_ == 0) firstTick_ = now;
    memcpy(text_ + length_, text, n);
    length_ += (uint32_t)n;
    text_[length_++] = '\r';
    text_[length_++] = '\n';
    text_[length_] = 0;
    flushIfDue(now, shown);
}

void PaneBatch::flush() {
    if (length_ == 0) return;
    insert_(context_, text_);
    length_ = 0;
    text_[0] = 0;
}
