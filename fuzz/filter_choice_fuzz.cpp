// The writer's choice of filters over any file a packager may give it (programs
// with damaged headers, odd sound and picture files), read back through the
// reader's filter queue. The first byte picks the case filter for prose; the rest
// is the file. A block outside the data, a refused record or output that differs
// from the file is a finding.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "support/test_ui.h"
#include "unit/filters/filter_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ResetTestState();
    std::vector<uint8_t> plain(data + 1, data + size);
    std::vector<uint8_t> back;
    size_t filtered = 0;
    if (!FilterRoundTrip(plain, (data[0] & 1) != 0, back, &filtered) || back != plain)
        abort();
    return 0;
}
