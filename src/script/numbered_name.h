// Finding the first free name of the form stem, number, suffix (number from 0):
// the temporary folders "KezSFX0", "KezSFX1", ... and the "name.0.tmp" a file that
// cannot be deleted is moved to.
#pragma once
#include <stddef.h>

typedef bool (*NameTakenFn)(const char* name);

// False when even the first candidate does not fit into size bytes.
bool FirstFreeNumberedName(const char* stem, const char* suffix, NameTakenFn taken, char* out, size_t size);
