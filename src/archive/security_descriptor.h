// The self-relative security descriptor of an "ACL" sub-block. The system reads such
// a descriptor by the offsets inside it and is never told its length, so one that
// points past its own bytes would have it read whatever memory follows.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Revision 1, the self-relative bit, and every owner, group, SACL and DACL it
// refers to lying whole inside the size bytes.
bool IsWholeSecurityDescriptor(const uint8_t* data, size_t size);
