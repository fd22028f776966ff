// Quillvane: the uninstaller's removal chain over the program folder and the Start-menu folder.
#pragma once

#include <string>

namespace qv {

// What the removal chain did. The chain has ten steps: the four program files, the program
// folder, the four Start-menu launchers and the Start-menu folder, in that order.
struct RemovalResult {
    int failed_step = 0; // 1..10: the chained step that failed first; 0 when all ten succeeded
    bool succeeded() const { return failed_step == 0; }
};

// Deletes "qvane", "qvane.hlp", "readme.txt" and "qvdrop" in programdir and then removes that
// folder; then deletes "Quillvane V3.0.desktop", "Help.desktop", "Read me.desktop" and
// "Uninstall.desktop" in startmenudir and removes that folder. Each step runs only when every
// earlier one succeeded; a file that does not exist is a failed step. "qvane.gid" (a help index
// left beside the help file) is deleted right after "qvane.hlp" whenever the program folder
// could be opened, and its result is ignored.
//
// Only those names and the two folders, when empty, are ever removed. A folder value must be an
// absolute path reached without passing through a symbolic link; an empty or relative value, or
// one that leads through a link, fails its first step before anything in it is deleted. A name
// that is itself a symbolic link is removed as a link; its target is never touched.
RemovalResult run_removal_chain(const std::string& programdir, const std::string& startmenudir);

} // namespace qv
