// PPM blocks inside the LZ stream: the block header and one decoding step with
// the escape codes that carry tables, filter records and matches.
#include "unpack/lz_decoder.h"

// Until the PPM model is linked in, a PPM block header fails and stops the entry.
bool LzDecoder::readPpmBlockHeader() { return false; }

bool LzDecoder::decodePpmStep() { return false; }

void LzDecoder::releasePpm() {}

bool LzDecoder::readPpmFilterRecord() { return false; }
