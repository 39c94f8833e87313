#include "support/TestSupport.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Every test process gets its own home and XDG folders, so no test reads or writes the user's files.
class IsolatedFolders : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<vorn::test::TempDir>();
        const auto &root = dir_->path();
        for (const char *sub : {"home", "data", "config", "cache"}) {
            std::filesystem::create_directories(root / sub);
        }
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<vorn::test::TempDir> dir_;
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedFolders);
    return RUN_ALL_TESTS();
}
