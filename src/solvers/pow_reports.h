// The power function's reports during one command: each distinct text goes
// to the command's output once, at the first failing call, so a run that
// evaluates thousands of failing sequences does not show thousands of
// identical boxes. The next command has its own and shows them again.
#pragma once

#include <string>
#include <vector>

#include "model/power.h"
#include "solvers/commands.h"

namespace learnsched {

class PowReports {
public:
    explicit PowReports(CommandOutput& out);
    PowReports(const PowReports&) = delete;
    PowReports& operator=(const PowReports&) = delete;

    // What the command's evaluations report to.
    const PowReporter* reporter() const { return &reporter_; }

private:
    void forward(const std::string& text);

    CommandOutput& out_;
    std::vector<std::string> shown_;
    PowReporter reporter_;
};

}  // namespace learnsched
