// The power function's reports during one command: each distinct text goes
// to the command's output once, at the first failing call, so a run that
// evaluates thousands of failing sequences does not show thousands of
// identical boxes. The next command shows them again.
#pragma once

#include <string>
#include <vector>

#include "model/power.h"
#include "solvers/commands.h"

namespace learnsched {

// Installs the forwarding reporter for its lifetime; when it ends, also by
// an exception, the reporter that was installed before is put back.
class PowReportScope {
public:
    explicit PowReportScope(CommandOutput& out);
    ~PowReportScope();
    PowReportScope(const PowReportScope&) = delete;
    PowReportScope& operator=(const PowReportScope&) = delete;

private:
    void forward(const std::string& text);

    CommandOutput& out_;
    std::vector<std::string> shown_;
    PowReporter previous_;
};

}  // namespace learnsched
