/*
 * A null override, the starting state, sends every lookup to the system backend.
 */
#include "archive/restore_platform.h"

namespace {
const RestorePlatform* g_platform = nullptr;
}

const RestorePlatform& CurrentRestorePlatform() {
    return g_platform != nullptr ? *g_platform : SystemRestorePlatform();
}

void SetRestorePlatform(const RestorePlatform* platform) { g_platform = platform; }
