/*
 * Drives the form the way a user would and compares two things after each step: the texts the
 * fields show and the values stored in the session's problem state. The fixture shows a form on
 * its own session before a test body starts, and error texts collect in a sink that the tests read
 * back. A typed text passes through the edit handler first and then the rule for leaving the
 * field, and several tests separate these two stages. Later tests press the draw, preset and
 * compute buttons, including runs that fail, are cancelled at once or are stopped from another
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/problem_state.h"
#include "model/random_source.h"
#include "ui/form.h"
#include "ui/form_fixture.h"

using namespace learnsched;

namespace {

struct Form : learnsched::testing::FormTest {
    // Returns a copy, so a text taken before a command can still be compared after the command has
    // rewritten the field.
    std::string t(FieldId f) const { return form.text(f); }
};

// The state before the draw that yields r: inverts one step of the generator.
std::uint32_t stateBefore(std::uint32_t after)
{
    // An inverse exists because the multiplier is odd. Any odd number times itself is 1 mod 8, so
    // the multiplier itself is a start value with 3 correct low bits.
    std::uint32_t inv = 22695477u;  // Newton's iteration for the inverse mod 2^32
    // Each round doubles the number of correct low bits: 3, 6, 12, 24, 48. Four rounds already
    // cover 32 bits and the fifth changes nothing. The unsigned wraparound is the reduction mod
    // 2^32 and is intended.
    for (int i = 0; i < 5; ++i) inv *= 2u - 22695477u * inv;
    // Undoes state * 22695477 + 1: the increment comes off first, then the multiplication is
    // reversed.
    return (after - 1u) * inv;
}

}  // namespace

TEST_F(Form, StartState)
{
    // Many result fields start with a placeholder that is their own name, which later tests use to
    // recognise a field that no command has written. G3Cmax and G4Cmax start with other words, so
    // the placeholder cannot be derived from the field's name.
    const std::vector<std::pair<FieldId, std::string>> texts = {
        {FieldId::HCmax, "HCmax"},   {FieldId::wynikh, kDashLine},      {FieldId::TimeClock, "TimeClock"},
        {FieldId::wynikAG, "wynikAG"}, {FieldId::GCmax, "GCmax"},       {FieldId::G2Cmax, "G2Cmax"},
        {FieldId::G3Cmax, "GpulaCmax"}, {FieldId::G4Cmax, "GlastCmax"}, {FieldId::wynik4, kDashLine},
        {FieldId::SGCmax, "SGCmax"}, {FieldId::TimeClockPZ, "TimeClockPZ"}, {FieldId::PZCmax, "PZCmax"},
        {FieldId::wynikpz, kDashLine}, {FieldId::los, "5000"}, {FieldId::lpokolen, "20"},
        {FieldId::prodzicielska, "1000"}, {FieldId::pmx1, "4"}, {FieldId::pmx2, "6"},
        {FieldId::pmutacji, "10"}, {FieldId::MaskEdit1, "10"}, {aField(0), ""}, {eField(19), ""},
    };
    for (const auto& [f, want] : texts) EXPECT_EQ(t(f), want) << fieldName(f);
    for (int j = 0; j < kMaxJobs; ++j) {
        EXPECT_EQ(form.enabled(aField(j)), j < 10) << j;
        EXPECT_EQ(form.enabled(eField(j)), j < 10) << j;
        // The list holds the a fields first and the e fields from index kMaxJobs on, so job j's
        // pair lies kMaxJobs apart.
        EXPECT_EQ(form.jobFields()[j], aField(j));
        EXPECT_EQ(form.jobFields()[j + kMaxJobs], eField(j));
    }
    EXPECT_TRUE(form.checked(1));
    EXPECT_FALSE(form.checked(2) || form.checked(3) || form.checked(4));
    EXPECT_EQ(problem.aMax, 1000);  // the defaults, not the first preset's 500
    EXPECT_TRUE(sink.errors.empty());
}

// One typed text after another into the same form; after each, the texts of
// the fields named and the stored values.
struct RuleCase {
    const char* what;
    // Applied in order to one form, so a later entry meets the state an earlier one left. In "pmx1
    // 7 after 5" the 5 has moved the end to 7, and the 7 is then refused for being equal to it.
    std::vector<std::pair<FieldId, std::string>> typed;
    std::vector<std::pair<FieldId, std::string>> texts;
    // Pairs a member of the problem state with its expected value. The member pointer type admits
    // 32-bit integer members only, so a and e are checked in tests of their own.
    std::vector<std::pair<std::int32_t ProblemState::*, std::int32_t>> values;
};

// The pool rows fix both ends of its range. With a population of 5000, 1000 is kept and 1001 falls
// back to 1000; with 52, 10 is kept and 11 falls back to 10. Both upper limits equal the
// population divided by 5 in integers. Going below 10 also gives the upper limit, so 9 turns into
// 1000.
TEST_F(Form, FieldRules)
{
    using P = ProblemState;
    // In the accepted cut-point rows the two points stay 2 apart: typing the start moves the end
    // and the reverse. A refused value resets both to n/2 - 1 and n/2 + 1 in integer division: 4
    // and 6 for n = 10, 6 and 8 for 15, 2 and 4 for 7. With n = 10 a start of 8 is refused, as its
    // end would be 10, and so is an end of 2, as its start would be 0. A start above the old end
    // is fine: 7 against an end of 6 gives 7 and 9.
    const std::vector<RuleCase> cases = {
        {"los below 50", {{FieldId::los, "49"}}, {{FieldId::los, "5000"}}, {{&P::populationSize, 5000}}},
        {"los 50", {{FieldId::los, "50"}}, {{FieldId::los, "50"}}, {{&P::populationSize, 50}}},
        {"lpokolen 1", {{FieldId::lpokolen, "1"}}, {{FieldId::lpokolen, "20"}}, {{&P::generationCount, 20}}},
        {"lpokolen 2", {{FieldId::lpokolen, "2"}}, {{FieldId::lpokolen, "2"}}, {{&P::generationCount, 2}}},
        {"pool 1000", {{FieldId::prodzicielska, "1000"}}, {{FieldId::prodzicielska, "1000"}}, {{&P::parentPoolSize, 1000}}},
        {"pool 10", {{FieldId::prodzicielska, "10"}}, {{FieldId::prodzicielska, "10"}}, {{&P::parentPoolSize, 10}}},
        {"pool 1001", {{FieldId::prodzicielska, "1001"}}, {{FieldId::prodzicielska, "1000"}}, {{&P::parentPoolSize, 1000}}},
        {"pool 9", {{FieldId::prodzicielska, "9"}}, {{FieldId::prodzicielska, "1000"}}, {{&P::parentPoolSize, 1000}}},
        {"pool 10 of 52", {{FieldId::los, "52"}, {FieldId::prodzicielska, "10"}}, {{FieldId::prodzicielska, "10"}}, {{&P::parentPoolSize, 10}}},
        {"pool 11 of 52", {{FieldId::los, "52"}, {FieldId::prodzicielska, "11"}}, {{FieldId::prodzicielska, "10"}}, {{&P::parentPoolSize, 10}}},
        {"pmx1 equal to end", {{FieldId::pmx1, "6"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"pmx1 walk", {{FieldId::pmx1, "5"}}, {{FieldId::pmx1, "5"}, {FieldId::pmx2, "7"}}, {{&P::pmxStart, 5}, {&P::pmxEnd, 7}}},
        {"pmx1 7 after 5", {{FieldId::pmx1, "5"}, {FieldId::pmx1, "7"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"pmx1 7 twice", {{FieldId::pmx1, "5"}, {FieldId::pmx1, "7"}, {FieldId::pmx1, "7"}}, {{FieldId::pmx1, "7"}, {FieldId::pmx2, "9"}}, {{&P::pmxStart, 7}, {&P::pmxEnd, 9}}},
        {"pmx1 8", {{FieldId::pmx1, "8"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"pmx1 -1", {{FieldId::pmx1, "-1"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"pmx2 7", {{FieldId::pmx2, "7"}}, {{FieldId::pmx1, "5"}, {FieldId::pmx2, "7"}}, {{&P::pmxStart, 5}, {&P::pmxEnd, 7}}},
        {"pmx2 6", {{FieldId::pmx2, "6"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"pmx2 equal to start", {{FieldId::pmx2, "4"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"pmx2 3", {{FieldId::pmx2, "3"}}, {{FieldId::pmx1, "1"}, {FieldId::pmx2, "3"}}, {{&P::pmxStart, 1}, {&P::pmxEnd, 3}}},
        {"pmx2 2", {{FieldId::pmx2, "2"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"pmx2 10", {{FieldId::pmx2, "3"}, {FieldId::pmx2, "10"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"pmutacji -5", {{FieldId::pmutacji, "-5"}}, {{FieldId::pmutacji, "-5"}}, {{&P::mutationThreshold, -5}}},
        {"n 25 with n 15", {{FieldId::MaskEdit1, "15"}, {FieldId::MaskEdit1, "25"}}, {{FieldId::MaskEdit1, "10"}, {FieldId::pmx1, "6"}, {FieldId::pmx2, "8"}}, {{&P::n, 15}, {&P::pmxStart, 6}, {&P::pmxEnd, 8}}},
        {"n 7", {{FieldId::MaskEdit1, "7"}}, {{FieldId::pmx1, "2"}, {FieldId::pmx2, "4"}}, {{&P::n, 7}, {&P::pmxStart, 2}, {&P::pmxEnd, 4}}},
        {"leaving n unchanged resets the cut points", {{FieldId::pmx1, "2"}, {FieldId::MaskEdit1, "10"}}, {{FieldId::pmx1, "4"}, {FieldId::pmx2, "6"}}, {{&P::pmxStart, 4}, {&P::pmxEnd, 6}}},
        {"e1 100", {{eField(0), "100"}}, {{eField(0), "EE"}}, {}},
    };
    for (const auto& c : cases) {
        // Assigns a new session into the same object, so the fixture's reference to the problem
        // state stays valid while its values return to the defaults.
        restart();
        // A second form is needed because the fixture's own form would carry field texts from one
        // case to the next. For the same reason the fixture's type() cannot be used here: it edits
        // the other form.
        TForm1 fresh(session, sink);
        fresh.FormShow();
        for (const auto& [f, text] : c.typed) {
            ASSERT_TRUE(fresh.userEdit(f, text));
            fresh.fieldExit(f);
        }
        // Texts and stored values are checked apart because they can differ: typing 25 after 15
        // shows 10 while n stays 15.
        for (const auto& [f, want] : c.texts) EXPECT_EQ(fresh.text(f), want) << c.what << ": " << fieldName(f);
        for (const auto& [member, want] : c.values) EXPECT_EQ(problem.*member, want) << c.what;
        // The sink is not emptied between cases, so an error in one case is reported again by
        // those after it; the first one named is the culprit.
        EXPECT_TRUE(sink.errors.empty()) << c.what << ": " << (sink.errors.empty() ? "" : sink.errors[0]);
    }
}

TEST_F(Form, JobFieldsKeepTheirValueWhenTheTextIsReplaced)
{
    const float a2 = problem.a[2];
    for (const char* bad : {"0", "-2"}) {
        type(aField(2), bad);
        // A refused number is replaced in the field by 100, but that 100 is not stored: the job
        // keeps its old value until a valid text is left in the field.
        EXPECT_EQ(t(aField(2)), "100");
        EXPECT_EQ(problem.a[2], a2);
    }
    type(aField(2), "0.5");
    EXPECT_EQ(problem.a[2], 0.5f);
    EXPECT_EQ(t(aField(2)), "0.5");

    // Zero and negative contributions are accepted when typed; a zero matters later, as it makes
    // the heuristic fail.
    for (int v : {99, 0, -3}) {
        type(eField(0), std::to_string(v));
        EXPECT_EQ(problem.e[0], v);
    }
    type(eField(0), "100");
    EXPECT_EQ(t(eField(0)), "EE");
    // The last accepted value of the loop above, not the refused 100.
    EXPECT_EQ(problem.e[0], -3);
    // Leaving the field again with "EE" fails the conversion.
    form.fieldExit(eField(0));
    EXPECT_EQ(sink.errors, std::vector<std::string>{"'EE' is not a valid integer value."});
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(Form, ConversionErrorsStopTheRuleAndKeepEverything)
{
    // Moves the cut points off their defaults of 4 and 6. Otherwise a reset by the job-count rule
    // could not be told from no reset at all.
    type(FieldId::pmx1, "2");
    const ProblemState before = problem;
    type(FieldId::MaskEdit1, "abc");
    type(aField(0), "");
    type(eField(1), "");
    type(aField(3), "1e39");  // beyond single precision
    type(aField(4), "2,5");
    // Compares the whole list, so it also fixes the order and shows that one bad entry gives
    // exactly one message. A comma is not taken as a decimal point.
    EXPECT_EQ(sink.errors, (std::vector<std::string>{
                               "'abc' is not a valid integer value.",
                               "'' is not a valid floating point value.",
                               "'' is not a valid integer value.",
                               "'1e39' is not a valid floating point value.",
                               "'2,5' is not a valid floating point value.",
                           }));
    EXPECT_EQ(t(FieldId::MaskEdit1), "abc");
    EXPECT_EQ(t(FieldId::pmx1), "2");  // the job-count rule stopped before the cut points
    EXPECT_EQ(problem.pmxStart, before.pmxStart);
    EXPECT_EQ(problem.a, before.a);
    EXPECT_EQ(problem.e, before.e);
    EXPECT_EQ(problem.n, 10);
}

TEST_F(Form, PopulationFollowsEveryEditThatConverts)
{
    // Edits without leaving the field, so the lower limit of 50 does not apply yet and 3 is stored
    // at once.
    form.userEdit(FieldId::los, "3");
    EXPECT_EQ(problem.populationSize, 3);
    form.userEdit(FieldId::los, "3x");
    EXPECT_EQ(problem.populationSize, 3);
    form.userEdit(FieldId::los, "");
    EXPECT_EQ(sink.errors, (std::vector<std::string>{"'3x' is not a valid integer value.",
                                                     "'' is not a valid integer value."}));
    // Leaving an empty field: the exit rule's own conversion error; the pool
    // is not compared again.
    form.losExit();
    // Two errors came from the edits and the third from leaving the field. The conversion fails
    // before the limit is looked at, so the population stays 3 instead of going back to 5000.
    EXPECT_EQ(sink.errors.size(), 3u);
    EXPECT_EQ(problem.populationSize, 3);
    EXPECT_EQ(problem.parentPoolSize, 1000);
}

TEST_F(Form, LoweringAndRaisingTheJobCountKeepsHiddenJobs)
{
    type(aField(7), "123");
    type(eField(7), "5");
    type(FieldId::MaskEdit1, "6");
    EXPECT_FALSE(form.enabled(aField(7)));
    // Calls the form directly because type() asserts that the edit is accepted, and here the
    // refusal is what is tested.
    EXPECT_FALSE(form.userEdit(aField(7), "9"));
    EXPECT_EQ(t(aField(7)), "123");
    type(FieldId::MaskEdit1, "10");
    EXPECT_TRUE(form.enabled(aField(7)) && form.enabled(eField(9)));
    EXPECT_EQ(t(aField(7)), "123");
    EXPECT_EQ(problem.a[7], 123.0f);
    EXPECT_EQ(problem.e[7], 5);
}

TEST_F(Form, JobCountRuleResetsTheSharedSequences)
{
    // Values that differ from the identity order, so a reset shows. Index 15 lies beyond the 10
    // jobs and has to survive it.
    problem.bestSeq[0] = 5;
    problem.heuristicSeq[3] = 9;
    problem.workSeq[15] = 2;
    type(FieldId::MaskEdit1, "25");  // refused, yet the sequences are reset
    EXPECT_EQ(problem.bestSeq[0], 0);
    EXPECT_EQ(problem.heuristicSeq[3], 3);
    EXPECT_EQ(problem.workSeq[15], 2);  // beyond n
}

TEST_F(Form, DrawFillsTheFirstNJobsInDrawOrder)
{
    const ProblemState before = problem;
    form.losujClick();
    // The first four draws of a fresh process are 130, 10982, 1090, 11656.
    EXPECT_EQ(problem.b[0], static_cast<float>(130.0L * 0.1f / 32768));
    // 10982 * 10 / 32768 is 3.35, cut to 3, and adding 1 gives 4. The added 1 makes the range 1 to
    // 10.
    EXPECT_EQ(problem.e[0], 4);
    // 1090 * 2 / 32768, from the third draw.
    EXPECT_EQ(problem.L[0], 0.0665283203125f);
    // 11656 * 1000 / 32768, from the fourth draw; with the first preset's 500 it would be half as
    // much.
    EXPECT_EQ(problem.a[0], 355.712890625f);
    EXPECT_EQ(t(aField(0)), "355.712890625");
    EXPECT_EQ(t(eField(0)), "4");
    for (int j = 0; j < 10; ++j) {
        EXPECT_GE(problem.a[j], 0.0f);
        // Strictly below the range, since the largest draw is 32767 and the divisor 32768. A draw
        // of 0 gives exactly 0, which the lower bound above allows.
        EXPECT_LT(problem.a[j], 1000.0f);  // the start ranges, not the first preset's
        EXPECT_GE(problem.e[j], 1);
        EXPECT_LE(problem.e[j], 10);
        EXPECT_LT(problem.b[j], 0.1f);
        EXPECT_LT(problem.L[j], 2.0f);
    }
    for (int j = 10; j < kMaxJobs; ++j) {
        EXPECT_EQ(problem.a[j], before.a[j]);
        EXPECT_EQ(problem.b[j], before.b[j]);
        EXPECT_EQ(t(aField(j)), "");
    }
    // Ten jobs with four draws apiece take 40 steps. Equal states show that the jobs beyond n used
    // no random numbers, so a change in the number or order of draws would shift later results.
    EXPECT_EQ(randomState(), [] {
        RandomStream fresh;
        for (int i = 0; i < 40; ++i) fresh.next15();
        return fresh.state();
    }());
}

TEST_F(Form, DrawnValuesThatATypedEntryWouldRefuseStayStored)
{
    // Job 0 draws b, e, L, a in this order. Start the generator so that e's
    // draw is 32767 (e = 100 with the second preset's range)...
    form.par2Click();
    // The draw is read from the bits above the low 16, so this state yields 32767. The inner call
    // steps back over e's draw and the outer one over b's. Then 32767 * 100 / 32768 is 99.99, cut
    // to 99, plus 1 is 100, a value that typing would turn into "EE".
    setRandomState(stateBefore(stateBefore(0x7FFFu << 16)));
    form.losujClick();
    EXPECT_EQ(problem.e[0], 100);
    EXPECT_EQ(t(eField(0)), "100");
    // ...and so that a's draw is 0.
    setRandomState(stateBefore(stateBefore(stateBefore(stateBefore(0u)))));
    form.losujClick();
    EXPECT_EQ(problem.a[0], 0.0f);
    EXPECT_EQ(t(aField(0)), "0");
    // Only leaving a field applies its rule, and the drawn value stays stored.
    form.fieldExit(aField(0));
    EXPECT_EQ(t(aField(0)), "100");
    EXPECT_EQ(problem.a[0], 0.0f);
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(Form, PresetsSetRangesAndMoveTheCheckMark)
{
    const ProblemState before = problem;
    // Two presets in a row, so that the check mark has to leave the second when the fourth is
    // chosen.
    form.par2Click();
    form.par4Click();
    EXPECT_FALSE(form.checked(1) || form.checked(2) || form.checked(3));
    EXPECT_TRUE(form.checked(4));
    EXPECT_EQ(problem.aMax, 10);
    EXPECT_EQ(problem.bMax, 0.1f);
    EXPECT_EQ(problem.eMax, 10);
    EXPECT_EQ(problem.LMax, 0.1f);
    // A preset changes the ranges for later draws and leaves the present jobs alone.
    EXPECT_EQ(problem.a, before.a);
    form.par3Click();
    form.losujClick();
    for (int j = 0; j < 10; ++j) {
        EXPECT_GE(problem.e[j], 1);
        EXPECT_LE(problem.e[j], 4);
        EXPECT_LT(problem.L[j], 4.0f);
        EXPECT_LT(problem.b[j], 0.001f);
    }
    form.par1Click();
    // Choosing the first preset gives 500, although it is already checked at the start while the
    // range is still 1000.
    EXPECT_EQ(problem.aMax, 500);
}

// A full stop is added when the last character sorts after '.' in the character set. Letters,
// digits and the closing quote's sentence end in such a character; '.' itself does not sort after
// itself, and an empty text has no last character to test.
TEST(ErrorBox, FullStopRule)
{
    EXPECT_EQ(errorBoxText("'abc' is not a valid integer value"), "'abc' is not a valid integer value.");
    EXPECT_EQ(errorBoxText("Floating point overflow"), "Floating point overflow.");
    EXPECT_EQ(errorBoxText("done."), "done.");
    EXPECT_EQ(errorBoxText("(x)"), "(x)");  // ')' comes before '.'
    // '7' is code 55 and '.' is 46, so the stop is added.
    EXPECT_EQ(errorBoxText("n = 7"), "n = 7.");
    EXPECT_EQ(errorBoxText(""), "");
}

namespace {
// Asks to stop at the first check and counts progress calls, which shows that a cancelled command
// had really begun its work.
struct CancelAtOnce final : CommandHooks {
    int progressCalls = 0;
    void progress(Phase, std::int64_t, std::int64_t) override { ++progressCalls; }
    bool cancelRequested() override { return true; }
};
}  // namespace

TEST_F(Form, EachComputeButtonWritesOnlyItsOwnFields)
{
    type(FieldId::los, "100");
    type(FieldId::prodzicielska, "20");
    type(FieldId::lpokolen, "3");
    form.Button1Click();
    EXPECT_EQ(t(FieldId::HCmax), "4591.509765625");
    EXPECT_EQ(t(FieldId::wynikAG), t(FieldId::GCmax));
    EXPECT_NE(t(FieldId::SGCmax), "SGCmax");
    EXPECT_EQ(t(FieldId::PZCmax), "PZCmax");
    EXPECT_EQ(t(FieldId::wynikpz), kDashLine);

    // Kept to show that neither the new job count nor the enumeration clears results of the
    // earlier run, which still describe ten jobs.
    const std::string ga = t(FieldId::wynik1);
    type(FieldId::MaskEdit1, "6");
    form.Button2Click();
    // Shown with 15 significant digits: the stored 2571.742431640625 has 16, so its last digits 25
    // round to 3.
    EXPECT_EQ(t(FieldId::PZCmax), "2571.74243164063");
    EXPECT_EQ(t(FieldId::wynikpz), "  1  3  4  2  0  5");
    EXPECT_EQ(t(FieldId::wynik1), ga);
    EXPECT_EQ(t(FieldId::HCmax), "4591.509765625");
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(Form, ComputeErrorsKeepWhatWasShown)
{
    // A pool the population cannot hold (lowered after the pool was left):
    // the whole command is refused before anything changes.
    type(FieldId::los, "2000");
    // A recognisable order that a started run would overwrite.
    const JobSequence best = {3, 2, 1};
    problem.bestSeq = best;
    form.Button1Click();
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "Pula rodzicielska 1000 jest za du\u017ca dla populacji 2000: populacja musi by\u0107 "
                              "wi\u0119ksza ni\u017c 3 \u00d7 pula (tu: wi\u0119cej ni\u017c 3000).");
    EXPECT_EQ(problem.bestSeq, best);
    EXPECT_EQ(t(FieldId::HCmax), "HCmax");

    // A zero experience contribution: the heuristic's key divides by zero.
    sink.errors.clear();
    // 5000 exceeds 3 * 1000, so the pool check passes and the command gets as far as the
    // heuristic.
    type(FieldId::los, "5000");
    type(eField(2), "0");
    form.Button1Click();
    EXPECT_EQ(sink.errors, std::vector<std::string>{"Floating point division by zero."});
    // The division fails while the order is being built, so even the heuristic's own fields keep
    // their start texts.
    EXPECT_EQ(t(FieldId::HCmax), "HCmax");
    EXPECT_EQ(t(FieldId::wynikh), kDashLine);
}

TEST_F(Form, CancelledCommandShowsNoErrorAndKeepsUnwrittenFields)
{
    type(FieldId::los, "100");
    type(FieldId::prodzicielska, "20");
    CancelAtOnce hooks;
    // The heuristic finishes and writes its fields before the genetic algorithm first checks for a
    // stop; the later fields keep their placeholders.
    form.Button1Click(&hooks);
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_EQ(t(FieldId::HCmax), "4591.509765625");  // written before the genetic algorithm
    EXPECT_EQ(t(FieldId::TimeClock), "TimeClock");
    EXPECT_EQ(t(FieldId::SGCmax), "SGCmax");
    EXPECT_GE(hooks.progressCalls, 1);

    type(FieldId::MaskEdit1, "12");
    form.Button2Click(&hooks);
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_EQ(t(FieldId::PZCmax), "PZCmax");
}

// The window runs a command on a worker thread while its own thread reads
// the progress and asks it to stop: the form's texts reach a listener on the
// worker, the stop request crosses from the other thread, and the command
// ends at its next check. (Run under ThreadSanitizer by scripts/test.)
TEST_F(Form, CommandOnAWorkerThreadStopsWhenAnotherThreadAsks)
{
    struct CrossThreadHooks final : CommandHooks {
        // Atomic because one thread writes and the other reads while the command runs: stop goes
        // to the worker, done comes back from it.
        std::atomic<bool> stop{false};
        // Starts at -1 so that a first report of 0 still counts as a report.
        std::atomic<std::int64_t> done{-1};
        void progress(Phase, std::int64_t d, std::int64_t) override { done.store(d); }
        bool cancelRequested() override { return stop.load(); }
    } hooks;
    struct Texts final : FormListener {
        std::vector<FieldId> written;  // on the worker only, read after the join
        void textChanged(FieldId f, const std::string&) override { written.push_back(f); }
    } listener;

    // An experience contribution of 0 keeps the enumeration on the literal
    // search of 12! orders: minutes, unless stopped.
    type(FieldId::MaskEdit1, "12");
    type(eField(0), "0");
    // Set after the typing above, so that the texts of those edits do not land in the listener's
    // list.
    form.setListener(&listener);
    std::thread worker([&] { form.Button2Click(&hooks); });
    while (hooks.done.load() < 0) std::this_thread::yield();
    // Reached only after a progress report, so the stop meets a search under way and not a command
    // that has yet to start.
    hooks.stop.store(true);
    // Has to come before the checks: the join makes the worker's writes to the listener and the
    // sink visible here, and the hooks and the listener are locals the worker uses until it ends.
    worker.join();
    // The form outlives this local listener, so the pointer must not stay behind.
    form.setListener(nullptr);

    EXPECT_TRUE(sink.errors.empty());
    EXPECT_TRUE(listener.written.empty());
    EXPECT_EQ(t(FieldId::PZCmax), "PZCmax");
}
