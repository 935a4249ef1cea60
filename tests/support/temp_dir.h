// A fresh directory for one test, removed with everything in it afterwards.
#pragma once
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Whole-file helpers for fixtures and checks.
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;
    bool exists(const std::string& name) const;
    long size(const std::string& name) const;   // -1 when missing

private:
    std::string path_;
};

}  // namespace testing_support
