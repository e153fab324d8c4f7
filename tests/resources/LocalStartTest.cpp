// Starting the resource manager from local copies, as the development run does without the check.
#include <gtest/gtest.h>

#include "engine/assets/TextAsset.h"
#include "resources/LocalStart.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

// Adds helpers to the resource fixture: one writes the manifest bundle that a local start reads
// from the package, the other shows which copy of a bundle was loaded by listing its assets.
class LocalStartTest : public ResourceTest {
 protected:
  void PackageManifest(const std::vector<std::string>& bundles) {
    engine::ManifestWriter m;
    for (const auto& b : bundles) m.AddBundle(b);
    std::string error;
    engine::Bytes bytes = m.ToBundle(&error);
    // A fatal assertion needs a function returning void and ends only this helper, so the calling
    // test carries on after a failure here.
    ASSERT_TRUE(bytes) << error;
    PutPackage("datas", Str(bytes));
  }
  std::vector<std::string> AssetsOf(const std::string& bundle) {
    auto ab = BundleManager::Load(bundle);
    // The placeholder tells a bundle that failed to load from one that loaded without assets.
    return ab ? ab->GetAllAssetNames() : std::vector<std::string>{"<no bundle>"};
  }
};

TEST_F(LocalStartTest, ListedBundlesComeFromTheDataDirectoryElseThePackage) {
  // Each entry takes a different way: ui/main.ab is in both places and the data copy wins,
  // ui/Other.ab is only in the package, and ui/gone.ab is in neither. The report therefore counts
  // 1, 1 and 1.
  PackageManifest({"ui/main.ab", "ui/Other.ab", "ui/gone.ab"});
  PutPackage("ui/main.ab", Str(Bundle({{"stale.txt", "old"}})));
  PutData("ui/main.ab", Str(Bundle({{"fresh.txt", "new"}})));
  PutPackage("ui/Other.ab", Str(Bundle({{"other.txt", "x"}})));

  LocalStartReport report = StartResourcesLocally();
  EXPECT_EQ(report.manager, rm);  // the registered manager, not a second one
  EXPECT_TRUE(report.manifest);
  EXPECT_EQ(report.fromData, 1u);
  EXPECT_EQ(report.fromPackage, 1u);
  EXPECT_EQ(report.missing, 1u);
  ASSERT_TRUE(BundleManager::statics().manifest);
  EXPECT_EQ(AssetsOf("ui/main.ab"), std::vector<std::string>{"fresh"});
  // The case differs from the manifest's entry, and the bundle must be found all the same.
  EXPECT_EQ(AssetsOf("UI/other.ab"), std::vector<std::string>{"other"});
  EXPECT_TRUE(log->Contains("bundle ui/gone.ab is in neither the data directory nor the package"));
  // What the scripts' loading operations go through.
  auto text = rm->LoadAsset<engine::TextAsset>("ui/main", "fresh", ResourceType::TextAsset);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "new");
}

TEST_F(LocalStartTest, WithoutAManifestTheManagerRunsWithoutOne) {
  LocalStartReport report = StartResourcesLocally();
  EXPECT_EQ(report.manager, rm);
  // A missing manifest is reported and logged but does not stop the start: the manager is still
  // registered.
  EXPECT_FALSE(report.manifest);
  EXPECT_FALSE(BundleManager::statics().manifest);
  EXPECT_TRUE(log->Contains("no \"datas\" manifest bundle"));
  EXPECT_EQ(LoadManager::loadTaskCount(), 0);  // nothing asked of a server that is not there
}

// Built on AppTest rather than ResourceTest, so the set-up that provides the other tests with a
// registered manager has not run.
class LocalStartWithoutGameManagerTest : public AppTest {};

TEST_F(LocalStartWithoutGameManagerTest, IsLoggedNotThrown) {
  // Declared outside the macro, because the statement inside it has its own scope and the report
  // is read afterwards.
  LocalStartReport report;
  EXPECT_NO_THROW(report = StartResourcesLocally());
  EXPECT_FALSE(report.manager);
  EXPECT_TRUE(log->Contains("cannot register the resource manager"));
}

}  // namespace
}  // namespace shoal::test
