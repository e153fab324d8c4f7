#include <gtest/gtest.h>

#include "scriptapi/PoolCache.h"
#include "startup/Main.h"
#include "tests/startup/StartupFixture.h"

namespace shoal::test {
namespace {

class MainPoolTimedReturnsTest : public StartupTest {};

// Main counts the pool's timed returns down by the frame time every frame, with or without an
// `update` entry point.
TEST_F(MainPoolTimedReturnsTest, EveryFrameCountsDownAndReturnsWhatIsDue) {
  Scripts({{"main.lua", "function start() end"}});
  AgreeBeforehand();
  Main* m = Boot();
  ASSERT_TRUE(m);
  ASSERT_TRUE(RunToScripts(m));
  PoolCache* pool = PoolCache::Instance();
  engine::SceneObject* shot = app->scene().CreateObject("shot");
  pool->RealseObj("shot", shot);
  ASSERT_EQ(pool->GetCacheByName("shot", 0.1f), shot);
  double dt = app->time().deltaTime > 0 ? app->time().deltaTime : 1.0 / 60;
  int frames = 0;
  while (!pool->timeObjs.empty() && frames < 100) {
    app->Step();
    ++frames;
  }
  EXPECT_NEAR(frames, 0.1 / dt, 1.5);
  EXPECT_FALSE(shot->activeSelf());
  EXPECT_EQ(pool->PooledCount("shot"), 1u);
}

}  // namespace
}  // namespace shoal::test
