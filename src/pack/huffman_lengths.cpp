#include "pack/huffman_lengths.h"

#include <string.h>

#include <algorithm>

namespace {

struct Node {
    uint64_t weight;
    int32_t left, right;  // children, -1 for a leaf
    int32_t symbol;
};

// Plain Huffman lengths by repeatedly joining the two lightest nodes (two sorted
// queues: leaves by weight, joined nodes in creation order).
uint32_t HuffmanDepths(const uint64_t* weights, uint32_t count, uint8_t* lengths) {
    static const uint32_t kMax = 512;
    Node nodes[2 * kMax];
    int32_t leaves[kMax];
    uint32_t leafCount = 0;
    for (uint32_t i = 0; i < count; i++) {
        lengths[i] = 0;
        if (weights[i] != 0) leaves[leafCount++] = (int32_t)i;
    }
    if (leafCount == 0) return 0;
    if (leafCount == 1) {
        lengths[leaves[0]] = 1;
        return 1;
    }
    // By weight, then symbol: one key each (weights stay below 2^32, symbols below 512).
    uint64_t keys[kMax];
    for (uint32_t i = 0; i < leafCount; i++) keys[i] = weights[leaves[i]] << 9 | (uint32_t)leaves[i];
    std::sort(keys, keys + leafCount);
    for (uint32_t i = 0; i < leafCount; i++) leaves[i] = (int32_t)(keys[i] & 511);
    uint32_t n = 0;
    for (uint32_t i = 0; i < leafCount; i++) {
        nodes[n].weight = weights[leaves[i]];
        nodes[n].left = nodes[n].right = -1;
        nodes[n].symbol = leaves[i];
        n++;
    }
    uint32_t leafNext = 0, joinStart = leafCount, joinNext = leafCount;
    auto takeLightest = [&]() -> int32_t {
        if (leafNext < leafCount && (joinNext >= n || nodes[leafNext].weight <= nodes[joinNext].weight))
            return (int32_t)leafNext++;
        return (int32_t)joinNext++;
    };
    (void)joinStart;
    while (n < 2 * leafCount - 1) {
        int32_t a = takeLightest();
        int32_t b = takeLightest();
        nodes[n].weight = nodes[a].weight + nodes[b].weight;
        nodes[n].left = a;
        nodes[n].right = b;
        nodes[n].symbol = -1;
        n++;
    }
    // Depths from the root down: children were created before their parents.
    uint8_t depth[2 * kMax];
    depth[n - 1] = 0;
    uint32_t maxDepth = 0;
    for (int32_t i = (int32_t)n - 1; i >= 0; i--) {
        if (nodes[i].left >= 0) {
            depth[nodes[i].left] = (uint8_t)(depth[i] + 1);
            depth[nodes[i].right] = (uint8_t)(depth[i] + 1);
        } else {
            uint32_t d = depth[i] > 250 ? 250 : depth[i];
            lengths[nodes[i].symbol] = (uint8_t)d;
            if (d > maxDepth) maxDepth = d;
        }
    }
    return maxDepth;
}

}  // namespace

void BuildCodeLengths(const uint32_t* frequencies, uint32_t count, uint32_t maxLength, uint8_t* lengths) {
    uint64_t weights[512];
    for (uint32_t i = 0; i < count; i++) weights[i] = frequencies[i];
    // Too deep: flatten the distribution and try again. Each round halves the
    // spread, so a few rounds always suffice for 15 bits and <= 512 symbols.
    for (;;) {
        if (HuffmanDepths(weights, count, lengths) <= maxLength) return;
        for (uint32_t i = 0; i < count; i++) {
            if (weights[i] != 0) weights[i] = (weights[i] >> 1) | 1;
        }
    }
}

void BuildCanonicalCodes(const uint8_t* lengths, uint32_t count, uint16_t* codes) {
    uint32_t lengthCount[16];
    memset(lengthCount, 0, sizeof(lengthCount));
    for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;
    uint32_t next[16];
    uint32_t code = 0;
    for (uint32_t l = 1; l < 16; l++) {
        code = (code + lengthCount[l - 1]) << 1;
        next[l] = code;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t l = lengths[i] & 15;
        codes[i] = l != 0 ? (uint16_t)next[l]++ : 0;
    }
}
