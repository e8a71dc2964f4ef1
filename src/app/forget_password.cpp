/*
 * Wipes the session's typed password, then clears every cached key derived from it.
 */
#include "app/forget_password.h"

#include "base/sfx_session.h"
#include "crypt/password_key.h"
#include "crypt/secure_wipe.h"

void ForgetPassword() {
    SecureWipe(g_session.password, sizeof(g_session.password));
    ClearKeyCache();
}
