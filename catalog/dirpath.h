// Quillvane: DIRPATH, the node of the singly linked name lists.
#pragma once

#include <string>

namespace qv {

// One node of a list of names: the browse path of the main window and the archive directory
// list of the archive listers are lists of these.
struct DIRPATH {
    DIRPATH* next = nullptr;
    std::string name;
};

} // namespace qv
