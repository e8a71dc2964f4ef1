// The stub's process entry, in place of the C runtime's start-up code (some 6 KiB of
// the stub). msvcrt.dll sets itself up when it loads; the stub reads its command line
// and environment through Win32, uses no thread-local storage, no runtime pseudo-
// relocations (the link refuses them) and keeps the floating-point state Windows sets.
// So it runs the static initialisers, WinMain, and leaves through msvcrt's exit():
// atexit handlers and static destructors, stdio flushed, ExitProcess with the code.
#include <windows.h>
#include <stdlib.h>

typedef void (*Initialiser)();

// Laid out by cmake/stub.ld: the C runtime's tables (empty without its start-up code,
// kept for any library that adds to them) and GCC's constructor and destructor lists.
extern "C" Initialiser __crt_xi_start__[], __crt_xi_end__[], __crt_xc_start__[], __crt_xc_end__[];
extern "C" Initialiser __CTOR_LIST__[], __DTOR_LIST__[];

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int);

namespace {

void RunTable(Initialiser* i, Initialiser* end) {
    for (; i != end; i++)
        if (*i != nullptr) (*i)();
}

// GCC's lists start with -1 and end with 0; constructors run last to first.
void RunDestructors() {
    for (Initialiser* d = __DTOR_LIST__ + 1; *d != nullptr; d++) (*d)();
}

}  // namespace

// Into msvcrt's own table, which its exit() runs, as the runtime's atexit did (the
// import library offers atexit only as data, which would need a pseudo-relocation).
extern "C" int atexit(void (*handler)()) { return _onexit((_onexit_t)handler) != nullptr ? 0 : -1; }

// Windows calls the entry with a stack aligned to 4 bytes only.
extern "C" __attribute__((used, force_align_arg_pointer)) void StubStart() {
    RunTable(__crt_xi_start__, __crt_xi_end__);  // C, then C++
    RunTable(__crt_xc_start__, __crt_xc_end__);
    Initialiser* c = __CTOR_LIST__ + 1;
    while (*c != nullptr) c++;
    while (--c != __CTOR_LIST__) (*c)();
    if (__DTOR_LIST__[1] != nullptr) atexit(RunDestructors);
    // WinMain reads its arguments from the system itself. Today it ends the process
    // with ExitProcess, as it did under the runtime; exit() serves one that returns.
    exit(WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT));
}
