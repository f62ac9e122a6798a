// The lab's command line: the usage text, and the arguments after the
// command word read into options and positional words. Shared by
// learnsched-lab and learnsched-lab-plot, the program it hands `plot` to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace learnsched::lab::cli {

extern const char* const kUsage;

// Prints why and the usage on stderr and ends the program with exit code 2.
[[noreturn]] void usage(const std::string& why);

// The exit code once standard output is flushed: what could not be written
// (a full disk, a closed pipe) is a failure, never an exit code of success.
int exitCodeAfterFlush(int rc);

struct Option {
    std::string name;  // without the dashes
    bool takesValue = true;
};

class Arguments {
public:
    // args: the command word first, then its arguments. A word that is not
    // an option given, a missing value or a wrong number of positional words
    // (the command word counted) is a usage error.
    Arguments(const std::vector<std::string>& args, const std::vector<Option>& options, int minPositional,
              int maxPositional);

    bool isSet(const std::string& name) const { return values_.count(name) != 0; }
    // The value given (the last one, when given more than once).
    const std::string& value(const std::string& name) const { return values_.at(name); }
    // The command word and the positional words, in order.
    const std::vector<std::string>& positional() const { return positional_; }
    // The value as a decimal integer, or fallback when not given; a usage
    // error when it is not one.
    std::int32_t intOption(const std::string& name, std::int32_t fallback) const;

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

}  // namespace learnsched::lab::cli
