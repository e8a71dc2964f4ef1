/*
 * Integer progress percentage, 0 when total is 0 and capped at 100.
 */
#include "ui/progress_percent.h"

uint32_t ProgressPercent(uint32_t done, uint32_t total) {
    if (done > 1000000) {
        done >>= 8;
        total >>= 8;
    }
    if (total == 0) return 0;
    if (done > total) return 100;
    return done * 100 / total;
}
