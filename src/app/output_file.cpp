#include "app/output_file.h"

#include <stdio.h>
#include <string.h>

#include "app/rename_target.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/ui_seam.h"
#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/path_names.h"

namespace {

// The typed name is refused; the file is asked about again.
void RefuseNewName(const char* typed) {
    char text[1400];
    snprintf(text, sizeof(text), LoadLocalText(kMsgBadNewName), typed);
    ShowMessageBox(text, LoadLocalText(kMsgErrorCaption), kBoxOk | kBoxIconWarning);
}

}  // namespace

bool CreateOutputFile(DiskFile* file, char* name, WideChar* wideName, uint32_t dosTime,
                      uint64_t unpackedSize, bool* skipped, size_t rootLength) {
    *skipped = false;
    bool firstPass = true;
    for (;;) {
        // Nothing is created through a linked folder inside the destination.
        if (LinkOnPath(name, rootLength, false)) return false;
        // Most names are new: an exclusive creation settles them in one lookup,
        // where asking first costs another (under Wine a search of the folder).
        if (firstPass && file != nullptr && file->CreateNew(name, wideName)) return true;
        if (!PathExists(name, wideName)) break;
        if (firstPass) {
            firstPass = false;
            if (FreeShortNameAlias(name, wideName)) continue;
        }
        char prompt[1024];
        strncpy(prompt, name, sizeof(prompt) - 1);
        prompt[sizeof(prompt) - 1] = 0;
        char answer = 0;
        AskReplace(&answer, prompt, unpackedSize, dosTime);
        if (answer == 'Y') break;
        if (answer == 'N') {
            *skipped = true;
            return false;
        }
        if (answer == 'C') AbortRun(kExitUserBreak);
        if (answer != 'R') return false;  // no prompt could be shown
        if (!ApplyRenameTarget(name, rootLength, prompt)) {
            RefuseNewName(prompt);
            continue;
        }
        if (wideName != nullptr) wideName[0] = 0;
    }
    if (file != nullptr && file->Create(name, wideName)) return true;
    ClearAttributes(name, wideName);
    size_t made = CreateDirectoriesAlong(name, wideName, true);
    bool done = file != nullptr ? file->Create(name, wideName) : DeleteByName(name, wideName);
    // A file that cannot be created leaves none of the folders made for it.
    if (!done) RemoveDirectoriesAlong(name, wideName, made);
    return done;
}

bool FreeShortNameAlias(const char* name, const WideChar* wideName) {
    FoundFile found;
    if (!FindSingle(name, &found, wideName)) return false;
    const char* foundLong = NamePart(found.name);
    if (*foundLong == 0 || found.shortName[0] == 0) return false;
    if (CompareNoCase(foundLong, found.shortName) == 0) return false;
    if (CompareNoCase(NamePart(name), found.shortName) != 0) return false;

    // The wanted name is only the alias of another file: move that file away and
    // back, so that it gets a new alias and the wanted name becomes free.
    char folder[1024];
    CopyDirectoryPart(name, folder, sizeof(folder));
    size_t folderLength = strlen(folder);
    char temporary[1024];
    bool haveTemporary = false;
    for (int number = 0; number < 10000; number += 123) {
        if (folderLength + 12 >= sizeof(temporary)) return false;
        snprintf(temporary, sizeof(temporary), "%srtmp%d", folder, number);
        if (!PathExists(temporary, nullptr)) {
            haveTemporary = true;
            break;
        }
    }
    if (!haveTemporary) return false;
    char longName[1024];
    if (folderLength + strlen(foundLong) >= sizeof(longName)) return false;
    snprintf(longName, sizeof(longName), "%s%s", folder, foundLong);
    if (!RenameFile(longName, temporary)) return false;

    DiskFile placeholder;
    bool created = false;
    if (!PathExists(name, nullptr)) created = placeholder.Create(name, nullptr);
    RenameFile(temporary, longName);
    if (created) {
        placeholder.Close();
        placeholder.CloseAndDelete();
    }
    return true;
}
