// Quillvane: the options of qvcat's commands.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

using Args = std::vector<std::string>;

// One option of a command: a flag, or an option that takes a value ("-o FILE").
struct Option {
    std::string_view name;        // "--dirs", "-v"
    bool* flag = nullptr;         // set when the option is given
    std::string* value = nullptr; // for an option that takes a value
};

// Splits a command's words into options and operands, as GNU tools do: an option may stand
// anywhere before "--", which ends them; "--name=value" and "--name value" both give a value;
// "-" and the empty word are operands. An unknown option or a missing value is told on
// standard error ("qvcat COMMAND: ..."); the result is then false.
bool parse_options(const char* command, const Args& args, std::initializer_list<Option> options,
                   Args& operands);

// Prints "usage: qvcat SYNOPSIS" on standard error and returns the usage exit code.
int usage(std::string_view synopsis);

} // namespace qv::cli
