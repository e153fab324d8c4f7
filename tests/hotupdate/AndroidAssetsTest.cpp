// Files packed in the application, read through the current activity.
#include <gtest/gtest.h>

#include "engine/platform/desktop/DesktopHost.h"
#include "hotupdate/AndroidAssets.h"
#include "tests/support/AppFixture.h"

namespace shoal {
namespace {

// Puts files under the package directory and reads them back through AndroidAssets, which goes by
// way of the installed host's activity. One test tells present, empty, missing and out-of-package
// names apart; the other swaps in a host without an activity and expects the same file to be
// unreachable.
class AndroidAssetsTest : public test::AppTest {
 protected:
  void Package(const std::string& name, const std::string& bytes) {
    auto p = app->options().packagePath / name;
    std::filesystem::create_directories(p.parent_path());
    test::WriteFile(p, bytes);
  }
};

TEST_F(AndroidAssetsTest, ReadsPackagedFilesIncludingEmptyOnes) {
  Package("datas/empty.ab", "");
  Package("datas/a.ab", "abc");
  struct Case {
    const char* path;
    bool exists;
    int64_t size;
    const char* bytes;  // null: nothing
  } cases[] = {
      {"datas/a.ab", true, 3, "abc"},          {"datas/empty.ab", true, 0, ""},
      {"datas/missing.ab", false, 0, nullptr}, {"../outside", false, 0, nullptr},
      {"/etc/passwd", false, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AndroidAssets::FileExists(c.path), c.exists);
    // An empty file and a missing one both report size 0, so FileExists has to tell them apart.
    EXPECT_EQ(AndroidAssets::GetFileSize(c.path), c.size);
    engine::Bytes b = AndroidAssets::ReadAllBytes(c.path);
    if (c.bytes) {
      // An empty file gives a non-null buffer of no bytes; null is kept for names that do not
      // open.
      ASSERT_TRUE(b);
      EXPECT_EQ(b->str(), c.bytes);
    } else {
      EXPECT_FALSE(b);
    }
  }
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(AndroidAssets::FileExists("datas/a.ab"));  // no stream left open
}

TEST_F(AndroidAssetsTest, WithoutAnActivityNothingOpens) {
  Package("datas/a.ab", "abc");
  engine::DesktopHostConfig config;
  config.hasActivity = false;
  // The file stays packaged, so the refusals below come from the missing activity alone.
  engine::AndroidHost::Install(*app, std::make_unique<engine::DesktopHost>(*app, config));
  EXPECT_FALSE(AndroidAssets::FileExists("datas/a.ab"));
  EXPECT_EQ(AndroidAssets::GetFileSize("datas/a.ab"), 0);
  EXPECT_FALSE(AndroidAssets::ReadAllBytes("datas/a.ab"));
}

}  // namespace
}  // namespace shoal
