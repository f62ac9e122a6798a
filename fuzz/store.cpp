// Fuzz target of a store someone sent: the input is the store's file. It is
// written to a folder of its own, opened for reading and read by every
// reader and export: the report (in every format, with the per-instance
// table), the runs', traces' and instances' exports,
// the plots' data and the comparison of the store with itself. For any
// file:
//  - each step succeeds or throws learnsched::Error, never crashes or throws
//    anything else;
//  - the store's bytes stay as they were and no journal appears (reading
//    never writes);
//  - nothing appears but the outputs asked for, and instance files only as
//    plain names inside their folder; nothing beside the case's folder;
//  - a store that is read at all is the same as itself.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "lab/plot_data.h"
#include "lab/report.h"
#include "lab/store.h"

namespace {

namespace fs = std::filesystem;
namespace lab = learnsched::lab;
using learnsched::fuzz::fail;

std::string readBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The folder of this process's cases, removed when it ends.
struct Root {
    fs::path path = fs::temp_directory_path() / ("fuzz-store-" + std::to_string(::getpid()));
    Root()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Root()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Runs one step; a learnsched::Error is a refusal, anything else a fault.
template <typename Step>
bool step(Step&& f, std::string_view input)
{
    try {
        f();
        return true;
    } catch (const learnsched::Error&) {
        return false;
    } catch (const std::exception& e) {
        fail(std::string("another exception: ") + e.what(), input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const Root root;
    const fs::path dir = root.path / "case";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path db = dir / "store.sqlite";
    std::ofstream(db, std::ios::binary).write(input.data(), static_cast<std::streamsize>(size));

    std::optional<lab::Store> store;
    if (step([&] { store.emplace(db.string(), lab::Store::Mode::Read); }, input)) {
        const lab::Store& s = *store;
        step([&] {
            const lab::Report r = lab::buildReport(s);
            for (const auto format : {lab::ReportFormat::Text, lab::ReportFormat::Markdown, lab::ReportFormat::Latex})
                lab::reportText(r, format, true);
        }, input);
        step([&] { lab::writeRunsCsv(s, (dir / "runs.csv").string()); }, input);
        step([&] { lab::writeTracesCsv(s, (dir / "traces.csv").string()); }, input);
        step([&] { lab::exportInstances(s, (dir / "inst").string()); }, input);
        step([&] { lab::plotData(s); }, input);
        std::string difference;
        if (step([&] { difference = lab::storeDifference(s, s); }, input) && !difference.empty())
            fail("a store differs from itself: " + difference, input);
        store.reset();
    }

    if (readBytes(db) != input) fail("reading changed the store", input);
    const std::set<std::string> outputs = {"store.sqlite", "runs.csv", "traces.csv", "inst"};
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (!outputs.count(name)) fail("wrote " + learnsched::fuzz::shown(name), input);
    }
    if (fs::exists(dir / "inst")) {
        for (const auto& e : fs::directory_iterator(dir / "inst")) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file() || name.size() < 5 || name.substr(name.size() - 4) != ".txt" ||
                !lab::isPlainName(name.substr(0, name.size() - 4)))
                fail("exported " + learnsched::fuzz::shown(name), input);
        }
    }
    for (const auto& e : fs::directory_iterator(root.path))
        if (e.path() != dir) fail("wrote beside the case: " + learnsched::fuzz::shown(e.path().string()), input);
    return 0;
}
