// A folder of its own for one test, removed with its content at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace learnsched::lab::testing {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "lab-test")
    {
        static int k = 0;
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++k));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace learnsched::lab::testing
