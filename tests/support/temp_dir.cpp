/*
 * Creates a uniquely named directory under the system's temporary path and deletes its whole tree
 * on destruction. The file helpers take names relative to that directory and work in binary, so
 * bytes pass unchanged.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace testing_support {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "chronotab-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restores owner access a test may have taken away, without which remove_all could not empty
    // the directory. The error codes keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::read(const std::string& name) const {
    // A missing file reads as an empty string.
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

long TempDir::size(const std::string& name) const {
    std::error_code ec;
    auto n = std::filesystem::file_size(file(name), ec);
    return ec ? -1 : long(n);
}

}  // namespace testing_support
