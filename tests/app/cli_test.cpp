// End-to-end runs of the headless driver: a fresh process per run, as a
// scripted experiment would start it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DriverRun {
    std::string out;
    int exitCode = -1;
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    // NAME=TEXT lines of the last print.
    std::map<std::string, std::string> fields() const
    {
        std::map<std::string, std::string> m;
        for (const auto& l : lines()) {
            const auto eq = l.find('=');
            if (eq != std::string::npos) m[l.substr(0, eq)] = l.substr(eq + 1);
        }
        return m;
    }
};

std::string quote(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

DriverRun cli(const std::vector<std::string>& args, bool withStderr = false)
{
    std::string cmd = LEARNSCHED_CLI;
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += withStderr ? " 2>&1" : " 2>/dev/null";
    DriverRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(Driver, HeuristicOnAFreshStart)
{
    const DriverRun r = cli({"compute", "print"});
    ASSERT_EQ(r.exitCode, 0);
    const auto f = r.fields();
    EXPECT_EQ(f.at("HCmax"), "4591.509765625");
    EXPECT_EQ(f.at("wynikh"), "  7  1  3  4  9  2  5  0  8  6");
    EXPECT_EQ(f.at("wynikAG"), f.at("GCmax"));
    EXPECT_EQ(f.at("wynik1").substr(0, 3), "   ");
    EXPECT_EQ(f.at("PZCmax"), "PZCmax");  // the other command's fields stay
    EXPECT_EQ(f.at("a1"), "");
}

TEST(Driver, EnumerationOfSixJobs)
{
    const DriverRun r = cli({"set", "MaskEdit1", "6", "enumerate", "print"});
    ASSERT_EQ(r.exitCode, 0);
    const auto f = r.fields();
    EXPECT_EQ(f.at("PZCmax"), "2571.74243164063");
    EXPECT_EQ(f.at("wynikpz"), "  1  3  4  2  0  5");
    EXPECT_EQ(f.at("HCmax"), "HCmax");
    EXPECT_EQ(f.at("pmx1"), "2");
    EXPECT_EQ(f.at("pmx2"), "4");
}

TEST(Driver, SameStepsSameTexts)
{
    const std::vector<std::string> steps = {"set", "MaskEdit1", "8", "preset", "3", "draw", "set", "los", "400",
                                            "set", "prodzicielska", "80", "compute", "print"};
    DriverRun a = cli(steps), b = cli(steps);
    auto fa = a.fields(), fb = b.fields();
    fa.erase("TimeClock");
    fb.erase("TimeClock");
    EXPECT_EQ(fa, fb);
    EXPECT_NE(fa.at("a1"), "");
}

TEST(Driver, ErrorsAndReportsInTheOrderTheyHappen)
{
    const DriverRun r = cli({"set", "los", "abc", "set", "a15", "5", "set", "e1", "100", "set", "e1", "EE",
                       "set", "MaskEdit1", "6", "set", "e1", "0", "setL", "0", "0", "enumerate"});
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<std::string> want = {
        "error: 'abc' is not a valid integer value.",
        "error: 'abc' is not a valid integer value.",
        "error: field a15 is disabled",
        "error: 'EE' is not a valid integer value.",
        // A job with e = 0 and L = 0 first in an order: one report per command.
        "report: pow: DOMAIN error",
    };
    EXPECT_EQ(r.lines(), want);
}

TEST(Driver, StateListing)
{
    const DriverRun r = cli({"setb", "3", "0.25", "preset", "2", "state"});
    ASSERT_EQ(r.exitCode, 0);
    const auto f = r.fields();
    EXPECT_EQ(f.at("n"), "10");
    EXPECT_EQ(f.at("preset"), "2");
    EXPECT_EQ(f.at("aMax"), "500");
    EXPECT_EQ(f.at("bMax"), "0.0500000007450581");
    EXPECT_EQ(f.at("b").substr(0, 60),
              std::string("0.0599999986588955 0.0199999995529652 0.0450000017881393 0.25").substr(0, 60));
    EXPECT_EQ(f.at("e"), "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1");
    EXPECT_EQ(f.at("bestSeq"), "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19");
}

TEST(Driver, StepsThatCannotBeReadChangeNothingAndExitWithTwo)
{
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"bogus"}, {"set"}, {"set", "los"}, {"set", "HCmax", "1"}, {"set", "a21", "1"}, {"preset", "5"},
             {"setb", "20", "1"}, {"setb", "1", "x"}, {"setL", "1"}, {"print", "set", "nofield", "1"}}) {
        const DriverRun r = cli(bad, true);
        EXPECT_EQ(r.exitCode, 2) << bad[0];
        // All steps are read before any runs: nothing was printed by a step.
        EXPECT_EQ(r.out.find("HCmax="), std::string::npos);
        EXPECT_NE(r.out.find("usage:"), std::string::npos);
    }
    const DriverRun help = cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("set FIELD TEXT"), std::string::npos);
}
