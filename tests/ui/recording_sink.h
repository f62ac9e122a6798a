// A message sink that keeps what the window would show in its boxes.
#pragma once

#include <string>
#include <vector>

#include "ui/form.h"

namespace learnsched::testing {

struct RecordingSink final : MessageSink {
    std::vector<std::string> errors, reports;
    void showError(const std::string& t) override { errors.push_back(t); }
    void showPowReport(const std::string& t) override { reports.push_back(t); }
};

}  // namespace learnsched::testing
