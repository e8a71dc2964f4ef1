// dllprobe NAME: loads NAME by its bare name, as a program that does not guard its
// search path would, and prints the file that was loaded.
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        printf("not loaded\n");
        return 1;
    }
    char path[MAX_PATH];
    GetModuleFileNameA(module, path, MAX_PATH);
    printf("loaded %s\n", path);
    return 0;
}
