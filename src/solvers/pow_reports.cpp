/*
 * Compares each report's whole text with those already passed on, so texts differing in one
 * character both reach the output.
 */
#include "solvers/pow_reports.h"

#include <algorithm>

namespace learnsched {

PowReports::PowReports(CommandOutput& out) : out_(out), reporter_([this](const std::string& text) { forward(text); })
{
}

void PowReports::forward(const std::string& text)
{
    if (std::find(shown_.begin(), shown_.end(), text) != shown_.end()) return;
    shown_.push_back(text);
    out_.powReport(text);
}

}  // namespace learnsched
