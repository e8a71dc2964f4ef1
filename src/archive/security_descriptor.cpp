/*
 * The descriptor is checked before the system follows its offsets: the control word must mark it
 * self-relative, then the owner and group SIDs and the SACL and DACL are each bounds-checked
 * against size; a zero offset means that part is absent and passes.
 */
#include "archive/security_descriptor.h"

namespace {

const size_t kHeaderSize = 20;  // revision, padding, control, four offsets
const uint16_t kSelfRelative = 0x8000;
const uint16_t kDaclPresent = 0x0004;
const uint16_t kSaclPresent = 0x0010;

uint32_t Le32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Revision, sub-authority count, 6-byte authority, 4 bytes per sub-authority.
bool SidFits(const uint8_t* data, size_t size, uint32_t offset) {
    if (offset == 0) return true;
    // Testing offset > size first keeps size - offset from wrapping around; the 8 bytes are
    // revision, count and authority.
    if (offset < kHeaderSize || offset > size || size - offset < 8) return false;
    const uint8_t* sid = data + offset;
    // At most 15 sub-authorities: a count of 2, for example, needs 8 + 8 = 16 bytes from the
    // offset.
    if (sid[0] != 1 || sid[1] > 15) return false;
    return size - offset >= 8 + 4 * (size_t)sid[1];
}

// Revision, padding, 16-bit size (entries included), entry count, padding.
bool AclFits(const uint8_t* data, size_t size, bool present, uint32_t offset) {
    if (!present || offset == 0) return true;
    if (offset < kHeaderSize || offset > size || size - offset < 8) return false;
    const uint8_t* acl = data + offset;
    // The ACL's little-endian size must cover at least its own 8-byte header.
    size_t aclSize = (size_t)(acl[2] | (acl[3] << 8));
    return aclSize >= 8 && size - offset >= aclSize;
}

}  // namespace

bool IsWholeSecurityDescriptor(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kHeaderSize || data[0] != 1) return false;
    uint16_t control = (uint16_t)(data[2] | (data[3] << 8));
    if ((control & kSelfRelative) == 0) return false;
    return SidFits(data, size, Le32(data + 4)) && SidFits(data, size, Le32(data + 8)) &&
           AclFits(data, size, (control & kSaclPresent) != 0, Le32(data + 12)) &&
           AclFits(data, size, (control & kDaclPresent) != 0, Le32(data + 16));
}
