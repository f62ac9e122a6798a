// What the tests of the form share: a sink that keeps what the window would
// show in its boxes, and a fixture with the session and the form of a
// freshly started window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/session.h"
#include "ui/form.h"

namespace learnsched::testing {

struct RecordingSink final : MessageSink {
    std::vector<std::string> errors, reports;
    void showError(const std::string& t) override { errors.push_back(t); }
    // Where the session's power-function reports go: into `reports`.
    PowReporter reporter()
    {
        return [this](const std::string& t) { reports.push_back(t); };
    }
};

// The form of a window just shown, on a session of its own; the members
// give the session's parts the names the tests use.
struct FormTest : ::testing::Test {
    Session session;
    ProblemState& problem = session.problem;
    RecordingSink sink;
    TForm1 form{session, sink};

    FormTest() { session.powReporter = sink.reporter(); }
    void SetUp() override { form.FormShow(); }
    // The session as a freshly started program has it.
    void restart()
    {
        session = Session{};
        session.powReporter = sink.reporter();
    }

    // The user types a text into a field and leaves it.
    void type(FieldId f, const std::string& text)
    {
        ASSERT_TRUE(form.userEdit(f, text)) << fieldName(f) << " is disabled";
        form.fieldExit(f);
    }
    std::uint32_t randomState() const { return session.random.state(); }
    void setRandomState(std::uint32_t state) { session.random.setState(state); }
};

}  // namespace learnsched::testing
