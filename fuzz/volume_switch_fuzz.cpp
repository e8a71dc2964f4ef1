// Volume names and the switch between volumes. The input's first byte picks the
// naming scheme and the prompt's answer; the rest, cut at kSeparator, gives the
// bytes of up to three volumes, which are tested through the extraction driver.
// The first volume's bytes also serve as a name to step through both schemes.
// Damaged or foreign next volumes must end the run cleanly: no access outside a
// buffer, no endless loop.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/extract_driver.h"
#include "archive/archive_reader.h"
#include "archive/volume_names.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "platform/path_names.h"
#include "support/test_ui.h"
#include "unpack/unpack_io.h"

namespace {

const char kSeparator[] = "\xF0VOL\xF0";
const size_t kSeparatorLength = sizeof(kSeparator) - 1;
const size_t kMaxVolumes = 3;

// A fatal end after the volumes passed their check is a finding: stop here so
// that libFuzzer keeps the input (the product ends the process with _exit).
void FatalIsFinding() {
    fprintf(stderr, "fatal end of the run after the volume check\n");
    abort();
}

void StepNames(const uint8_t* data, size_t size) {
    // Exactly 1024 bytes on the heap, so that a write past the buffer is caught.
    char* name = (char*)malloc(1024);
    size_t n = size < 1023 ? size : 1023;
    memcpy(name, data, n);
    name[n] = 0;
    size_t length = strlen(name);

    for (int scheme = 0; scheme < 2; scheme++) {
        char* work = (char*)malloc(1024);
        memcpy(work, name, length + 1);
        for (int step = 0; step < 3; step++) {
            std::string folder(work, (size_t)(NamePart(work) - work));
            if (!StepVolumeName(work, scheme == 1)) break;
            if (strlen(work) >= 1024) abort();
            // Stepping changes the file name only, never its folder.
            if (strncmp(work, folder.c_str(), folder.size()) != 0) abort();
        }
        free(work);
    }
    free(name);
}

std::string VolumeName(const std::string& folder, size_t index, bool olderScheme) {
    if (olderScheme) {
        if (index == 0) return folder + "/setup.kez";
        char ext[8];
        snprintf(ext, sizeof(ext), "k%02u", (unsigned)(index - 1));
        return folder + "/setup." + ext;
    }
    return folder + "/setup.part" + std::to_string(index + 1) + ".kez";
}

// Whether the switch would accept the file as a volume (it ends the run otherwise).
bool PassesVolumeCheck(const std::string& name) {
    ArchiveReader reader;
    if (!reader.Open(name.c_str(), nullptr, false, false)) return false;
    return reader.CheckArchive(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t control = data[0];
    data++;
    size--;
    StepNames(data, size);

    std::vector<std::string> pieces;
    const uint8_t* end = data + size;
    const uint8_t* start = data;
    while (pieces.size() + 1 < kMaxVolumes) {
        const uint8_t* cut = (const uint8_t*)memmem(start, (size_t)(end - start), kSeparator, kSeparatorLength);
        if (cut == nullptr) break;
        pieces.emplace_back((const char*)start, (size_t)(cut - start));
        start = cut + kSeparatorLength;
    }
    pieces.emplace_back((const char*)start, (size_t)(end - start));

    static std::string folder = "/tmp/kez_volume_fuzz_" + std::to_string(getpid());
    static bool made = false;
    if (!made) {
        std::string out = folder + "/out";
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return 0;
        mkdir(out.c_str(), 0700);
        BuildCrcTable();
        made = true;
    }
    bool olderScheme = (control & 1) != 0;
    for (size_t i = 0; i < kMaxVolumes; i++) {
        unlink(VolumeName(folder, i, true).c_str());
        unlink(VolumeName(folder, i, false).c_str());
    }

    ResetTestState();
    ResetUiCheck();
    g_testUi.password = "pw";
    std::vector<std::string> names;
    for (size_t i = 0; i < pieces.size(); i++) {
        std::string name = VolumeName(folder, i, olderScheme);
        FILE* f = fopen(name.c_str(), "wb");
        if (f == nullptr) return 0;
        fwrite(pieces[i].data(), 1, pieces[i].size(), f);
        fclose(f);
        // A volume that is no archive ends the run at the switch by design: such
        // a volume is left out, and the switch finds it absent instead.
        if (!PassesVolumeCheck(name)) {
            unlink(name.c_str());
            if (i == 0) return 0;
            continue;
        }
        names.push_back(name);
    }

    ResetTestState();
    ResetUiCheck();
    g_testUi.password = "pw";
    g_testUi.onFatal = FatalIsFinding;
    // The prompt for a missing volume: cancelled, or answered with one of the set.
    int answer = (control >> 1) & 3;
    if (answer != 0 && (size_t)answer <= names.size()) {
        g_testUi.nextVolumeAnswer = 1;
        g_testUi.nextVolumeName = names[(size_t)answer - 1];
    }

    ExtractOptions options;
    options.command = 'T';
    snprintf(options.archiveName, sizeof(options.archiveName), "%s", names[0].c_str());
    snprintf(options.destination, sizeof(options.destination), "%s/out/", folder.c_str());
    snprintf(options.password, sizeof(options.password), "pw");
    ExtractContext* context = new ExtractContext();
    context->io.commandLetter = 'T';
    ExtractFromArchive(*context, options, options.archiveName);
    delete context;
    g_testUi.onFatal = nullptr;
    return 0;
}
