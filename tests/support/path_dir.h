#pragma once
// A fresh directory on PATH while it lives, for tests that start programs
// by name: the programs they write there are the ones found. First on PATH,
// or the whole of it so that nothing else is found. PATH is the process's
// own: tests that use one run one at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace velk::test {

class PathDir {
public:
    enum class Place { First, Alone };

    explicit PathDir(Place place = Place::First) {
        std::string pattern = ::testing::TempDir() + "velk-path-XXXXXX";
        if (::mkdtemp(pattern.data()))
            dir_ = pattern;
        else
            ADD_FAILURE() << "no temporary directory for PATH";
        if (const char* path = std::getenv("PATH")) old_path_ = path;
        const std::string path = place == Place::Alone || !old_path_ ? dir_ : dir_ + ":" + *old_path_;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathDir() {
        if (old_path_)
            ::setenv("PATH", old_path_->c_str(), 1);
        else
            ::unsetenv("PATH");
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    PathDir(const PathDir&) = delete;
    PathDir& operator=(const PathDir&) = delete;

    const std::string& dir() const { return dir_; }
    std::string file(std::string_view name) const { return dir_ + "/" + std::string(name); }

    // Writes `name` with `text` and the permission bits `mode`; its path.
    std::string write(std::string_view name, std::string_view text, mode_t mode = 0755) const {
        const std::string path = file(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }

private:
    std::string dir_;
    std::optional<std::string> old_path_;
};

}  // namespace velk::test
