#include <stdio.h>

int main(int argc, char** argv) {
    fprintf(stderr, "usage: kez <command> ...\n");
    return argc > 1 ? 0 : 7;
}
