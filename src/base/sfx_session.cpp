/*
 * Holds the single session and zeroes every byte of it on reset.
 */
#include "base/sfx_session.h"

#include <string.h>

SfxSession g_session;

void ResetSession() {
    memset(&g_session, 0, sizeof(g_session));
}
