// Names of the volumes that follow an archive: the part-number scheme
// (setup.part1.exe, setup.part2.kez, ...) and the older one (setup.exe,
// setup.k00, setup.k01, ...). The reader and the writer step names with the same
// code, so that what kez writes is what the installer looks for.
#pragma once

// Turns name (a 1024-byte buffer) into the name of the next volume, in place.
// An extension "exe", "sfx" or none becomes "kez" first. In the part-number
// scheme the number must lie in the file-name part: false (name unchanged) when
// that part has no digit, so that stepping never changes a folder or drive. False
// too when the name would not fit the buffer.
bool StepVolumeName(char* name, bool olderScheme);
