// Quillvane: the options of qvcat's commands.
#include "cli/options.h"

#include <cstdio>

#include "cli/output.h"

namespace qv::cli {

// Works from left to right and appends to operands without clearing it. When it returns false,
// flags, values and operands from earlier words have already been stored.
bool parse_options(const char* command, const Args& args, std::initializer_list<Option> options,
                   Args& operands) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            return true;
        }
        if (word.size() < 2 || word[0] != '-') {
            operands.push_back(word);
            continue;
        }
        std::string_view name = word;
        std::string_view attached;
        bool has_attached = false;
        // Only words starting with "--" are split, at the first "=": "--a=b=c" gives the name
        // "--a" and the value "b=c", while "-o=x" is looked up whole.
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != name.npos) {
            attached = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_attached = true;
        }
        const Option* found = nullptr;
        for (const Option& option : options)
            if (option.name == name) found = &option;
        if (!found) {
            complain(command, "unknown option '%s'", shown(word).c_str());
            return false;
        }
        if (found->value) {
            // An attached value may be empty ("--name="). Otherwise the next word is taken
            // whatever it looks like, even "--" or another option, and ++i keeps the loop from
            // reading it again.
            if (has_attached) {
                found->value->assign(attached);
            } else if (i + 1 < args.size()) {
                *found->value = args[++i];
            } else {
                complain(command, "option '%s' needs a value", word.c_str());
                return false;
            }
        } else if (has_attached) {
            complain(command, "option '%.*s' takes no value", int(name.size()), name.data());
            return false;
        }
        if (found->flag) *found->flag = true;
    }
    return true;
}

int usage(std::string_view synopsis) {
    std::fprintf(stderr, "usage: qvcat %.*s\n", int(synopsis.size()), synopsis.data());
    return kExitUsage;
}

} // namespace qv::cli
