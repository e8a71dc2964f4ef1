// Ordinary lines of the message pane, gathered and handed to the control in one
// insertion: each insertion into a growing rich edit costs several window messages
// and a layout, too much to pay for every one of thousands of small files. Error
// lines, prompts and the end of the run hand over what waits first, so the order
// of the lines stays.
//
// While the pane is hidden (a silent run) the batch is a store of the newest lines
// instead: once full it drops its oldest half, as the pane's own trimming would
// have done later, so a silent run that succeeds never fills the control at all.
#pragma once
#include <stddef.h>
#include <stdint.h>

class PaneBatch {
public:
    // About as many lines as the pane keeps.
    static const uint32_t kCapacity = 131072;
    // A shown pane is brought up to date at least this often while lines come.
    static const uint32_t kShownDelayMs = 50;

    // Puts text (whole lines, each ending in CR LF) at the end of the pane.
    typedef void (*Insert)(void* context, const char* text);

    PaneBatch(Insert insert, void* context) : insert_(insert), context_(context), length_(0), firstTick_(0) {
        text_[0] = 0;
    }

    // An ordinary line (CR LF is added). A hidden pane (a silent run) gets its
    // lines only when they are handed over.
    void addLine(const char* text, uint32_t now, bool shown);
    // Hands over a shown pane's lines once they have waited long enough.
    void flushIfDue(uint32_t now, bool shown) {
        if (length_ != 0 && shown && now - firstTick_ >= kShownDelayMs) flush();
    }
    void flush();
    bool empty() const { return length_ == 0; }

private:
    void dropOldest();

    Insert insert_;
    void* context_;
    char text_[kCapacity];
    uint32_t length_;
    uint32_t firstTick_;
};
