// The temporary folder goes at exit only when it is the one this run chose: a
// folder of the user's that merely begins with the same prefix stays.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>

#include "base/sfx_session.h"
#include "script/script_actions.h"
#include "support/temp_folder.h"
#include "support/test_ui.h"

namespace {

// The file inside means a removal has to take the folder's contents too.
void MakeFolderWithFile(const std::string& folder) {
    CreateDirectoryA(folder.c_str(), nullptr);
    HANDLE h = CreateFileA((folder + "\\file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

bool Exists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(RemoveTempFolder, RemovesOnlyTheFolderChosenInThisRun) {
    char saved[1024];
    GetCurrentDirectoryA(sizeof(saved), saved);
    TempFolder base;
    std::string users = base / "KezSFXmine";
    std::string chosen = base / "KezSFX0";
    // Only the last row removes a folder. It needs all three conditions at once: the current
    // directory is the chosen folder, a folder was chosen, and the run was not declined.
    const struct {
        const std::string* current;
        const char* tempFolder;  // what ChooseTempFolder picked; empty: nothing
        bool declined;
        bool removed;
    } cases[] = {
        {&users, "", false, false},
        {&users, chosen.c_str(), false, false},
        {&chosen, chosen.c_str(), true, false},
        {&chosen, "", false, false},
        {&chosen, chosen.c_str(), false, true},
    };
    for (const auto& c : cases) {
        // Both folders are made again on every row because the row before may have deleted the
        // chosen one.
        ResetTestState();
        MakeFolderWithFile(users);
        MakeFolderWithFile(chosen);
        g_session.tempMode = true;
        g_session.tempDeclined = c.declined;
        // tempFolder holds a wide string, so the chosen name is converted from the ANSI code page
        // into it.
        MultiByteToWideChar(CP_ACP, 0, c.tempFolder, -1, (LPWSTR)g_session.tempFolder, 1024);
        // The result depends on the current directory as well as the chosen name. The saved
        // directory is restored before checking, so later rows are not left inside a removed
        // folder.
        ASSERT_TRUE(SetCurrentDirectoryA(c.current->c_str()));
        RemoveTempFolder();
        SetCurrentDirectoryA(saved);
        EXPECT_EQ(!Exists(*c.current), c.removed) << *c.current << " chosen: " << c.tempFolder;
        EXPECT_TRUE(Exists(users));
    }
}

}  // namespace
#endif
