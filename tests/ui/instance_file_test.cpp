// Instance files: every instance the generator can draw comes back bit for
// bit, every kind of bad file is refused with its line and what was
// expected, and loading and saving through the form keep to the job-count
// field's and the generator's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/float_errors.h"
#include "model/generator_ranges.h"
#include "model/instance_file.h"
#include "model/number_text.h"
#include "model/random_source.h"
#include "ui/form.h"
#include "ui/form_fixture.h"

using namespace learnsched;
using learnsched::testing::RecordingSink;
using learnsched::testing::FormTest;

namespace {

std::string temporaryPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("learnsched_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The ranges in force at start and the four presets.
constexpr GeneratorRanges kRanges[] = {GeneratorRanges{}, kPresetRanges[0], kPresetRanges[1], kPresetRanges[2],
                                       kPresetRanges[3]};

}  // namespace

// Each drawn value is one of 32768 per field and range, and the fields of a
// line are written and read independently: so instances that take every
// draw r = 0..32767 in every field, under every range the generator can
// have, stand for every instance it can draw.
TEST(InstanceFile, EveryDrawableInstanceComesBackBitForBit)
{
    for (const GeneratorRanges& range : kRanges) {
        for (std::int32_t first = 0; first < 32768; first += kMaxJobs) {
            Instance drawn;
            drawn.n = kMaxJobs;
            for (int j = 0; j < kMaxJobs; ++j) {
                const std::int32_t r = (first + j) % 32768;
                // The generator's formulas, draw by draw.
                drawn.b[j] = storeSingle(static_cast<long double>(r) * range.bMax / 32768.0L);
                drawn.e[j] = uniformDraw(32767 - r, range.eMax, 1);
                drawn.L[j] = storeSingle(static_cast<long double>(r) * range.LMax / 32768.0L);
                drawn.a[j] = storeSingle(static_cast<long double>(static_cast<std::int64_t>(r) * range.aMax) / 32768.0L);
            }
            const Instance back = parseInstanceText(instanceText(drawn), "x");
            ASSERT_TRUE(back.sameJobs(drawn)) << "aMax " << range.aMax << " from r " << first << "\n"
                                              << instanceText(drawn);
        }
    }
}

TEST(InstanceFile, TypedValuesComeBackBitForBit)
{
    // What the fields accept besides the generator: any positive single for
    // a, any integer up to 100 for e; b and L any finite single.
    const float singles[] = {0.1f, 1e-45f, 1.17549435e-38f, 3.4028235e38f, 123.456f, 1.0f / 3.0f, 0.0f};
    Instance i;
    i.n = 7;
    for (int j = 0; j < 7; ++j) {
        i.a[j] = singles[j];
        i.b[j] = -singles[6 - j];
        i.L[j] = singles[(j + 3) % 7];
        i.e[j] = j == 0 ? -2147483647 - 1 : 100 - 37 * j;
    }
    EXPECT_TRUE(parseInstanceText(instanceText(i), "x").sameJobs(i)) << instanceText(i);
    EXPECT_EQ(shortestText(0.06f), "0.06");
    EXPECT_EQ(shortestText(380.0f), "380");
}

TEST(InstanceFile, TheTextIsColumnsWithAPointWhateverTheSeparator)
{
    Instance i = defaultInstance();
    i.n = 6;
    const std::string text = instanceText(i);
    EXPECT_EQ(text,
              "# learnsched: liczba zada\u0144 n, potem a b e L zada\u0144 1..n\n6\n380 0.06 1 0.06\n320 0.02 1 0.02\n"
              "430 0.045 1 0.045\n650 0.03 1 0.03\n350 0.03 1 0.03\n442 0.056 1 0.056\n");
    // Comments anywhere, blank lines, tabs and trailing blanks, a last line
    // without its line break.
    const Instance back =
        parseInstanceText("# x\n\n  6  \n# jobs\n380\t0.06 1 0.06   \n320 0.02 1 0.02\r\n\n430 0.045 1 0.045\n"
                          "650 0.03 1 0.03\n350 0.03 1 0.03\n442 0.056 1 0.056",
                          "x");
    EXPECT_TRUE(back.sameJobs(i));
}

// Every refusal: the line it names and what it says was expected.
TEST(InstanceFile, BadFilesAreRefusedNamingTheLineAndWhatWasExpected)
{
    const std::string job = "1 0.5 1 0.5\n";
    std::string six;
    for (int k = 0; k < 6; ++k) six += job;
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // the whole message after the file name
    };
    const std::vector<Case> cases = {
        {"empty", "", "wiersz 1: koniec pliku, oczekiwano liczby zadań n (od 6 do 20)"},
        {"only comments", "# a\n# b\n", "wiersz 3: koniec pliku, oczekiwano liczby zadań n (od 6 do 20)"},
        {"n too small", "5\n" + six, "wiersz 1: oczekiwano liczby zadań n (jednej liczby całkowitej od 6 do 20), jest „5”"},
        {"n too large", "21\n" + six, "wiersz 1: oczekiwano liczby zadań n (jednej liczby całkowitej od 6 do 20), jest „21”"},
        {"n not an integer", "6.0\n" + six, "wiersz 1: oczekiwano liczby zadań n (jednej liczby całkowitej od 6 do 20), jest „6.0”"},
        {"n with more fields", "6 7\n" + six, "wiersz 1: oczekiwano liczby zadań n (jednej liczby całkowitej od 6 do 20), jest „6 7”"},
        {"ESC shown escaped", "\x1b[2J6\n", "wiersz 1: oczekiwano liczby zadań n (jednej liczby całkowitej od 6 do 20), jest „\\x1B[2J6”"},
        {"long text cut whole", "\xc5\xbc" + std::string(39, 'x') + "\xc5\xbc\n", "wiersz 1: oczekiwano liczby zadań n (jednej liczby całkowitej od 6 do 20), jest „ż" + std::string(39, 'x') + "…”"},
        {"not UTF-8", "6\n\xff 0.5 1 0.5\n", "wiersz 2: zadania 1: oczekiwano a: liczby nieujemnej (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „\\xFF”"},
        {"too few jobs", "6\n" + job + job, "wiersz 4: koniec pliku po 2 wierszach zadań, oczekiwano 6"},
        {"too many jobs", "6\n" + six + job, "wiersz 8: oczekiwano końca pliku po 6 wierszach zadań, jest „1 0.5 1 0.5”"},
        {"three fields", "6\n1 0.5 1\n", "wiersz 2: zadania 1: oczekiwano czterech pól „a b e L”, jest 3"},
        {"five fields", "6\n" + job + "1 0.5 1 0.5 9\n", "wiersz 3: zadania 2: oczekiwano czterech pól „a b e L”, jest 5"},
        {"negative a", "6\n-1 0.5 1 0.5\n", "wiersz 2: zadania 1: oczekiwano a: liczby nieujemnej (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „-1”"},
        {"comma in a", "6\n1,5 0.5 1 0.5\n", "wiersz 2: zadania 1: oczekiwano a: liczby nieujemnej (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „1,5”"},
        {"a beyond single", "6\n1e39 0.5 1 0.5\n", "wiersz 2: zadania 1: oczekiwano a: liczby nieujemnej (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „1e39”"},
        {"a infinite", "6\ninf 0.5 1 0.5\n", "wiersz 2: zadania 1: oczekiwano a: liczby nieujemnej (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „inf”"},
        {"a with a plus", "6\n+1 0.5 1 0.5\n", "wiersz 2: zadania 1: oczekiwano a: liczby nieujemnej (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „+1”"},
        {"a hexadecimal", "6\n0x1p3 0.5 1 0.5\n", "wiersz 2: zadania 1: oczekiwano a: liczby nieujemnej (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „0x1p3”"},
        {"b not a number", "6\n1 nan 1 0.5\n", "wiersz 2: zadania 1: oczekiwano b: liczby (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „nan”"},
        {"b text", "6\n1 0.5x 1 0.5\n", "wiersz 2: zadania 1: oczekiwano b: liczby (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „0.5x”"},
        {"e above 100", "6\n1 0.5 101 0.5\n", "wiersz 2: zadania 1: oczekiwano e: liczby całkowitej nie większej niż 100, jest „101”"},
        {"e fraction", "6\n1 0.5 1.5 0.5\n", "wiersz 2: zadania 1: oczekiwano e: liczby całkowitej nie większej niż 100, jest „1.5”"},
        {"e beyond 32 bits", "6\n1 0.5 -2147483649 0.5\n", "wiersz 2: zadania 1: oczekiwano e: liczby całkowitej nie większej niż 100, jest „-2147483649”"},
        {"L infinite", "6\n1 0.5 1 -1e40\n", "wiersz 2: zadania 1: oczekiwano L: liczby (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest „-1e40”"},
        {"NUL byte", std::string("6\n1 0.5 1 0.5\0\n", 16), "wiersz 2: znak NUL: to nie jest plik tekstowy"},
    };
    for (const Case& c : cases) {
        try {
            parseInstanceText(c.text, "plik.txt");
            ADD_FAILURE() << c.what << ": read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("plik.txt, ") + c.message) << c.what;
        }
    }
}

// What editors and people write around the values: a byte-order mark,
// comments after blanks or after the values; and values below the smallest
// single, whatever their exponent, are its nearest value (zero).
TEST(InstanceFile, CommentsByteOrderMarkAndTinyValuesAreRead)
{
    const std::string text = "\xEF\xBB\xBF  # from a spreadsheet\n6   # jobs\n"
                             "1 0.5 1 0.5 # first\n2 1e-50 1 1e-400\n3 -1e-50 1 -1e-400\n4 1e-45 1 0.5\n"
                             "5 0.5 1 0.5\t#\n6 0.5 1 0.5\n";
    const Instance i = parseInstanceText(text, "x");
    EXPECT_EQ(i.n, 6);
    EXPECT_EQ(i.a[0], 1.0f);
    EXPECT_EQ(i.L[0], 0.5f);
    for (float zero : {i.b[1], i.L[1], i.b[2], i.L[2]}) EXPECT_EQ(zero, 0.0f);
    EXPECT_FALSE(std::signbit(i.b[1]));
    EXPECT_TRUE(std::signbit(i.b[2]) && std::signbit(i.L[2]));
    EXPECT_EQ(i.b[3], std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(i.a[5], 6.0f);
}

namespace {
struct InstanceFiles : FormTest {
    std::vector<std::string> paths;

    void TearDown() override
    {
        for (const auto& p : paths) std::remove(p.c_str());
    }
    std::string path(const std::string& name)
    {
        paths.push_back(temporaryPath(name));
        return paths.back();
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (int f = 0; f < kFieldCount; ++f) t.push_back(form.text(static_cast<FieldId>(f)));
        return t;
    }
};

bool sameState(const ProblemState& x, const ProblemState& y)
{
    return instanceOf(x).sameJobs(instanceOf(y)) && x.a == y.a && x.e == y.e &&
           std::bit_cast<std::array<std::uint32_t, kMaxJobs>>(x.b) == std::bit_cast<std::array<std::uint32_t, kMaxJobs>>(y.b) &&
           std::bit_cast<std::array<std::uint32_t, kMaxJobs>>(x.L) == std::bit_cast<std::array<std::uint32_t, kMaxJobs>>(y.L) &&
           x.pmxStart == y.pmxStart && x.pmxEnd == y.pmxEnd && x.workSeq == y.workSeq && x.bestSeq == y.bestSeq &&
           x.heuristicSeq == y.heuristicSeq;
}
}  // namespace

// A drawn instance saved and loaded into a fresh window is the same instance
// with the texts the generator wrote.
TEST_F(InstanceFiles, ADrawnInstanceSavedAndLoadedIsTheSame)
{
    for (int preset = 1; preset <= 4; ++preset) {
        problem = ProblemState{};
        form.parClick(preset);
        form.userEdit(FieldId::MaskEdit1, "17");
        form.MaskEdit1Exit();
        form.losujClick();
        const ProblemState drawn = problem;
        const std::vector<std::string> shown = texts();
        const std::string file = path("drawn.txt");
        ASSERT_TRUE(form.saveInstance(file));

        Session freshSession;
        RecordingSink freshSink;
        TForm1 fresh(freshSession, freshSink);
        fresh.FormShow();
        ASSERT_TRUE(fresh.loadInstance(file)) << (freshSink.errors.empty() ? "" : freshSink.errors[0]);
        EXPECT_TRUE(instanceOf(freshSession.problem).sameJobs(instanceOf(drawn))) << "preset " << preset;
        for (int j = 0; j < 17; ++j) {
            EXPECT_EQ(fresh.text(aField(j)), shown[static_cast<int>(aField(j))]);
            EXPECT_EQ(fresh.text(eField(j)), shown[static_cast<int>(eField(j))]);
        }
        EXPECT_EQ(fresh.text(FieldId::MaskEdit1), "17");
    }
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(InstanceFiles, LoadingSetsTheJobCountAsTheFieldDoesAndKeepsTheJobsAboveIt)
{
    problem.pmxStart = 1;
    problem.pmxEnd = 3;
    problem.workSeq[0] = 5;
    problem.bestSeq[1] = 7;
    problem.heuristicSeq[2] = 9;
    const ProblemState before = problem;
    const std::string file = path("seven.txt");
    writeText(file, "7\n0 0.5 100 1.5\n1 0.25 -3 0\n2 0 0 2\n3 1 1 1\n4 1 1 1\n5 1 1 1\n6 1 1 1\n");
    ASSERT_TRUE(form.loadInstance(file));
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_EQ(problem.n, 7);
    EXPECT_EQ(form.text(FieldId::MaskEdit1), "7");
    EXPECT_EQ(problem.pmxStart, 2);
    EXPECT_EQ(problem.pmxEnd, 4);
    EXPECT_EQ(form.text(FieldId::pmx1), "2");
    EXPECT_EQ(form.text(FieldId::pmx2), "4");
    EXPECT_EQ(problem.workSeq[0], 0);
    EXPECT_EQ(problem.bestSeq[1], 1);
    EXPECT_EQ(problem.heuristicSeq[2], 2);
    EXPECT_TRUE(form.enabled(aField(6)));
    EXPECT_FALSE(form.enabled(aField(7)));
    // The generator's texts: a drawn 0 shows "0" and a 100 shows "100",
    // stored as they are; no exit rule ran.
    EXPECT_EQ(form.text(aField(0)), "0");
    EXPECT_EQ(form.text(eField(0)), "100");
    EXPECT_EQ(problem.e[0], 100);
    EXPECT_EQ(form.text(eField(1)), "-3");
    EXPECT_EQ(problem.b[1], 0.25f);
    EXPECT_EQ(problem.L[2], 2.0f);
    // Jobs 7..19 keep their values and their (empty) texts.
    for (int j = 7; j < kMaxJobs; ++j) {
        EXPECT_EQ(problem.a[j], before.a[j]);
        EXPECT_EQ(problem.b[j], before.b[j]);
        EXPECT_EQ(form.text(aField(j)), "");
    }
}

TEST_F(InstanceFiles, ARefusedOrMissingFileChangesNothing)
{
    form.losujClick();
    const ProblemState before = problem;
    const std::vector<std::string> shown = texts();
    const std::string bad = path("bad.txt");
    writeText(bad, "8\n1 1 1 1\n1 1 1 1\n1 x 1 1\n");
    EXPECT_FALSE(form.loadInstance(bad));
    EXPECT_FALSE(form.loadInstance(path("missing.txt")));
    ASSERT_EQ(sink.errors.size(), 2u);
    EXPECT_EQ(sink.errors[0].rfind(bad + ", wiersz 4: zadania 3: oczekiwano b:", 0), 0u) << sink.errors[0];
    EXPECT_NE(sink.errors[1].find("Nie można otworzyć pliku"), std::string::npos) << sink.errors[1];
    EXPECT_TRUE(sameState(problem, before));
    EXPECT_EQ(texts(), shown);
}

// Saving writes the stored values: a field whose text its rule replaced
// keeps the value it had.
TEST_F(InstanceFiles, SavingWritesTheStoredValuesNotTheFieldTexts)
{
    form.userEdit(FieldId::MaskEdit1, "6");
    form.MaskEdit1Exit();
    form.userEdit(aField(0), "0");  // refused: the field shows "100", a stays 380
    form.fieldExit(aField(0));
    form.userEdit(eField(1), "250");  // refused: "EE", e stays 1
    form.fieldExit(eField(1));
    ASSERT_EQ(form.text(aField(0)), "100");
    const std::string file = path("saved.txt");
    ASSERT_TRUE(form.saveInstance(file));
    const std::string text = readText(file);
    EXPECT_NE(text.find("\n6\n380 0.06 1 0.06\n320 0.02 1 0.02\n"), std::string::npos) << text;
    EXPECT_TRUE(readInstanceFile(file).sameJobs(instanceOf(problem)));
}

TEST_F(InstanceFiles, AFailedSaveKeepsTheEarlierFile)
{
    const std::string file = path("kept.txt");
    writeText(file, "earlier");
    // A directory where the temporary file would go cannot be written.
    const std::string blocked = path("dir") + "/sub/x.txt";
    EXPECT_FALSE(form.saveInstance(blocked));
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_NE(sink.errors[0].find("Nie można zapisać pliku " + blocked), std::string::npos);
    EXPECT_EQ(readText(file), "earlier");
    // A file that cannot be replaced (a directory of that name) keeps what
    // it was and leaves no temporary behind.
    const std::string directory = path("isdir");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    EXPECT_FALSE(form.saveInstance(directory));
    EXPECT_FALSE(std::ifstream(directory + ".tmp").good());
    ::rmdir(directory.c_str());
}
