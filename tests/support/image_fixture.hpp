// Test support: the fixture of the tests of KVX.COM in DOS disk images (a
// scratch directory with floppy images made in it, the name completed and
// the file read as the run does them), the expected error of a step, and an
// environment variable set for the length of a test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/disk_image.hpp"
#include "core/image_name.hpp"
#include "sample_file.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"

namespace kvxtest {

using core::ImageError;
using core::ImageFault;
using core::ImageName;
using kvxsample::Bytes;
namespace fs = std::filesystem;

class DiskImage : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ScratchRun::SetUp();
        dir_ = dir();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A floppy image `name` holding each (path, bytes).
    std::string floppy(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& files) const {
        const std::string image = path(name);
        kvxtest::make_floppy(image);
        for (const auto& [file, bytes] : files) kvxtest::put_file(image, file, bytes);
        return image;
    }

    static Bytes sample(std::uint8_t modified = 0) {
        kvxsample::SampleContents contents;
        contents.modified = modified;
        return kvxsample::sample_image(contents);
    }

    // Completes the name `text` as the run does.
    static std::optional<ImageError> locate(const std::string& text, ImageName& name) {
        if (std::optional<ImageError> error = core::parse_image_name(text, name)) return error;
        return core::locate_in_image(name);
    }

    static Bytes read(const ImageName& name) {
        Bytes bytes;
        std::string warning;
        const std::optional<ImageError> error = core::read_from_image(name, bytes, warning);
        EXPECT_EQ(warning, "");
        EXPECT_EQ(error, std::nullopt) << (error ? error->line : "");
        return bytes;
    }

    fs::path dir_;
};

// The error expected: its fault and its line.
struct Expected {
    ImageFault fault;
    std::string line;
};

inline ::testing::AssertionResult is(const std::optional<ImageError>& error, const Expected& expected) {
    if (!error) return ::testing::AssertionFailure() << "no error, expected: " << expected.line;
    if (error->fault != expected.fault || error->line != expected.line)
        return ::testing::AssertionFailure() << "error: " << error->line << "\nexpected: " << expected.line;
    return ::testing::AssertionSuccess();
}

// Sets an environment variable for the length of a test.
class Variable {
public:
    Variable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    ~Variable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The names the image tests use unqualified: `using namespace kvxtest::image_names;`.
namespace image_names {
namespace fs = std::filesystem;
using core::ImageError;
using core::ImageFault;
using core::ImageName;
using kvxsample::Bytes;
using kvxtest::DiskImage;
using kvxtest::Expected;
using kvxtest::Variable;
using kvxtest::is;
}  // namespace image_names

}  // namespace kvxtest
