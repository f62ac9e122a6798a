// Fuzz target of the experiment reader. For any text, parseExperiment gives
// either an experiment within the design's bounds (plain, unique instance
// ids; every instance's exact optimum reachable; every configuration one
// the runs accept; at most kMaxConfigurations configurations and kMaxRuns
// runs) or a learnsched::Error whose message starts with the file's name;
// never a crash, a hang or another exception.
//
// Instance files are looked for in a folder of the target's own holding a
// few good and bad ones. Texts that could name a path outside it (a '/' or
// a \u escape, which could spell one) are skipped: globbing the whole
// file system is no part of the reader's behaviour.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "lab/experiment.h"
#include "model/instance_file.h"

namespace {

using learnsched::fuzz::fail;
namespace lab = learnsched::lab;

// The folder, removed when the process ends.
struct Folder {
    std::filesystem::path path;
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::string instanceFolder()
{
    namespace fs = std::filesystem;
    static Folder folder{fs::temp_directory_path() / ("fuzz-experiment-" + std::to_string(::getpid()))};
    const fs::path& dir = folder.path;
    fs::create_directories(dir);
    learnsched::Instance good = lab::drawInstances(7, 7, lab::presetRanges(1), 1)[0];
    learnsched::writeInstanceFile((dir / "a.txt").string(), good);
    learnsched::writeInstanceFile((dir / "b c.txt").string(), lab::drawInstances(8, 12, lab::presetRanges(2), 1)[0]);
    good.n = 11;
    good.e[3] = 0;  // the full search above ten jobs: refused
    learnsched::writeInstanceFile((dir / "e0.txt").string(), good);
    learnsched::writeInstanceFile((dir / ".hidden.txt").string(), lab::drawInstances(9, 6, lab::presetRanges(3), 1)[0]);
    std::FILE* f = std::fopen((dir / "bad.txt").c_str(), "w");
    if (f) {
        std::fputs("7\n1 2 3\n", f);
        std::fclose(f);
    }
    return dir.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find('/') != std::string_view::npos || text.find("\\u") != std::string_view::npos ||
        text.find("\\U") != std::string_view::npos)
        return 0;
    static const std::string folder = instanceFolder();
    try {
        const lab::Experiment ex = lab::parseExperiment(text, "fuzz.toml", folder);
        if (ex.instances.empty() || ex.configurations.empty()) fail("an experiment without instances or configurations", text);
        if (static_cast<std::int64_t>(ex.configurations.size()) > lab::kMaxConfigurations)
            fail("more configurations than the bound", text);
        if (static_cast<std::int64_t>(ex.instances.size()) > lab::kMaxInstances) fail("more instances than the bound", text);
        if (ex.runCount() > lab::kMaxRuns) fail("more runs than the bound", text);
        std::set<std::string> ids;
        for (const auto& i : ex.instances) {
            if (!lab::isPlainName(i.id)) fail("instance id \"" + learnsched::fuzz::shown(i.id) + "\" is not plain", text);
            if (!ids.insert(i.id).second) fail("instance id repeated", text);
            if (i.jobs.n < 6 || i.jobs.n > learnsched::kMaxJobs) fail("n out of range", text);
            if (!lab::optimumProblem(i.jobs).empty()) fail("an instance whose optimum needs the full search", text);
        }
        std::set<std::string> names;
        for (const auto& c : ex.configurations) {
            if (!lab::isShowableName(c.id)) fail("configuration name not showable", text);
            if (!names.insert(c.id).second) fail("configuration name repeated", text);
            if (!lab::configurationProblem(c, ex.smallestN()).empty()) fail("a configuration the runs refuse", text);
        }
    } catch (const learnsched::Error& e) {
        if (std::string_view(e.what()).substr(0, 10) != "fuzz.toml:")
            fail(std::string("message without the file's name: ") + learnsched::fuzz::shown(e.what()), text);
    } catch (const std::exception& e) {
        fail(std::string("another exception: ") + e.what(), text);
    }
    return 0;
}
