#include "platform/random_bytes.h"

#include <windows.h>
#include <wincrypt.h>
#include <string.h>

// RtlGenRandom is exported as SystemFunction036 by advapi32 (XP and later); it is
// looked up at run time so that the import table stays loadable everywhere. Older
// systems fall back to CryptGenRandom of the default provider.
typedef BOOLEAN(WINAPI* RtlGenRandomFn)(PVOID, ULONG);

static bool FromRtlGenRandom(void* data, ULONG size) {
  HMODULE advapi = LoadLibraryA("advapi32.dll");
  if (advapi == NULL) return false;
  RtlGenRandomFn fn = (RtlGenRandomFn)(void*)GetProcAddress(advapi, "SystemFunction036");
  bool ok = fn != NULL && fn(data, size) != FALSE;
  FreeLibrary(advapi);
  return ok;
}

static bool FromCryptoApi(void* data, DWORD size) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_FULL,
                            CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
    return false;
  }
  bool ok = CryptGenRandom(provider, size, (BYTE*)data) != FALSE;
  CryptReleaseContext(provider, 0);
  return ok;
}

bool GetRandomBytes(void* data, size_t size) {
  if (size > 0x7FFFFFFF || (!FromRtlGenRandom(data, (ULONG)size) &&
                            !FromCryptoApi(data, (DWORD)size))) {
    memset(data, 0, size);
    return false;
  }
  return true;
}
