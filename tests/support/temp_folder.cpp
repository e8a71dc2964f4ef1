/*
 * Creates and removes per-test scratch folders under the system temporary folder with
 * std::filesystem, ignoring errors during clean-up.
 */
#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    // The process id, a steady-clock stamp and a per-process counter keep apart the names of
    // concurrent runs and of folders made in the same tick.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path p = fs::temp_directory_path() /
                 ("kezplat_" + std::to_string(getpid()) + "_" + std::to_string(stamp % 1000000007) + "_" +
                  std::to_string(counter++));
    fs::create_directories(p);
    path = p.string();
}

TempFolder::TempFolder(const std::string& fixedName) {
    // Any folder left under this name by an earlier run is emptied first, so the test starts from
    // nothing.
    fs::path p = fs::temp_directory_path() / ("kezplat_" + fixedName);
    std::error_code ignored;
    fs::remove_all(p, ignored);
    fs::create_directories(p);
    path = p.string();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Read-only files left by a test must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

// Any error while checking counts as absent.
bool FileExists(const std::string& name) {
    std::error_code ignored;
    return fs::exists(fs::path(name), ignored);
}
