// Wildcard matching of archived names against selection masks, ignoring case.
// '*' matches any run of characters, '?' one character; a mask ending in "." or
// ".*" also matches a name without a dot.
#pragma once

// The whole name matches the whole mask.
bool WildMatch(const char* mask, const char* name);
// The entry name is selected by the mask: the mask names the entry, a folder
// holding it, or matches it by wildcards (in every folder when the mask has no
// folder part). Names of the system's temporary files ("__kez_...") never are.
bool MaskSelectsName(const char* mask, const char* name);
