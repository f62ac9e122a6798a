#include "solvers/pow_reports.h"

#include <algorithm>

#include "model/power.h"

namespace learnsched {

PowReportScope::PowReportScope(CommandOutput& out) : out_(out), previous_(powReporter())
{
    setPowReporter([this](const std::string& text) { forward(text); });
}

PowReportScope::~PowReportScope() { setPowReporter(std::move(previous_)); }

void PowReportScope::forward(const std::string& text)
{
    if (std::find(shown_.begin(), shown_.end(), text) != shown_.end()) return;
    shown_.push_back(text);
    out_.powReport(text);
}

}  // namespace learnsched
