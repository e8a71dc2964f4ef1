/*
 * Turns the password dialog's result into the run's next step. A dialog that failed to open is
 * reported and aborts the run, Cancel requests a cancel, and OK copies g_session.password out.
 */
#include "ui/password_prompt.h"

#include <string.h>

#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "crypt/password_key.h"

bool FinishPasswordPrompt(intptr_t dialogResult, char* out, const char* name) {
    if (dialogResult < 0) {
        out[0] = 0;
        ReportError(LoadLocalText(kMsgPromptFailed), name);
        AbortRun(kExitFatal);
    }
    if (dialogResult == 0) {
        out[0] = 0;
        g_session.runState = kCancelRequested;
        return false;
    }
    // At most kMaxPasswordLength bytes are copied, so out needs that many plus the terminator.
    size_t length = strnlen(g_session.password, kMaxPasswordLength);
    memcpy(out, g_session.password, length);
    out[length] = 0;
    return length != 0;
}

void NoPasswordInSilentRun(const char* name) {
    ReportError(LoadLocalText(kMsgNoPassword), name);
    AbortRun(kExitNoPassword);
}
