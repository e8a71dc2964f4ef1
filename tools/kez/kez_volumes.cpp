#include "kez_volumes.h"

#include <vector>

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "console_ui.h"
#include "installer_stub.h"
#include "kez_host.h"
#include "pack/volume_splitter.h"
#include "platform/file_system.h"

int WriteVolumes(const KezOptions& options, const std::string& single, const std::string& target,
                 uint32_t checksumOffset) {
    std::vector<std::string> names, temporary;
    bool ok;
    {
        // The splitter keeps the single archive open while it lives: it goes before
        // that file is deleted, which Windows refuses while the file is open.
        VolumeSplitter splitter(options.volumeSize, options.encryptHeaders ? options.password.c_str() : nullptr);
        ok = splitter.Plan(single.c_str());
        if (ok) {
            names = VolumeNames(target, splitter.VolumeCount(), options.olderVolumeNames);
            if (names.empty()) ReportError("%s: the volume names would be too long", target.c_str());
            ok = !names.empty();
        }
        for (const std::string& name : names) {
            temporary.push_back(name + ".kez-vol-tmp");  // apart from the single archive's own temporary name
            ShowNameAs(temporary.back(), name);
        }
        // Every name the set takes is checked before any volume is written.
        for (size_t i = 0; ok && i < names.size(); i++) {
            std::string hint = "it would be volume " + std::to_string(i + 1) + " of " + target + "; nothing is written";
            ok = MayReplace(names[i], hint.c_str());
        }
        if (ok) {
            PaneInfo("Writing %d volume%s of at most %llu bytes", (int)names.size(), names.size() == 1 ? "" : "s",
                     (unsigned long long)options.volumeSize);
            ok = splitter.Write(temporary, !options.olderVolumeNames);
        }
    }
    // The first volume is the installer: its checksum covers that file alone.
    if (ok && !SealInstallerChecksum(temporary.front(), checksumOffset)) {
        ReportError("Write error in the file %s", names.front().c_str());
        RecordExitCode(kExitWriteError);
        ok = false;
    }
    for (size_t i = 0; ok && i < names.size(); i++) {
        if (!MoveReplacing(temporary[i], names[i])) {
            ReportErrorId(kMsgCannotCreate, names[i].c_str());
            RecordExitCode(kExitCreateError);
            ok = false;
        }
    }
    if (!ok) {
        // Nothing half-made stays behind; volumes already renamed are complete.
        for (const std::string& name : temporary) DeleteByName(name.c_str(), nullptr);
        if (g_session.exitCode == kExitSuccess) RecordExitCode(kExitFatal);
    }
    DeleteByName(single.c_str(), nullptr);
    if (ok)
        PaneInfo("%d volume%s: %s%s%s", (int)names.size(), names.size() == 1 ? "" : "s", names.front().c_str(),
                 names.size() > 1 ? " ... " : "", names.size() > 1 ? names.back().c_str() : "");
    return g_session.exitCode;
}
