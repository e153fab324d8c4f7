// Navigation agents: EntityAI walking the scene's grid graphs, graph masks, and the LCC operations.
#include <gtest/gtest.h>

#include "engine/nav/Pathfinder.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "lua/LuaEnv.h"
#include "scriptapi/EntityAI.h"
#include "scriptapi/PathSeeker.h"
#include "startup/ScriptBindings_lua.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

// Two 2D graphs over the same 12 x 12 cells around the origin: "open" has no obstacle, "walled" a
// wall at x cells 5..6 from the bottom row up to row 9, so the only short way runs through it.
constexpr const char* kScene = R"({"objects": [{"name": "Nav", "components": [{"type": "Pathfinder",
  "fields": {"graphs": [
    {"name": "open", "width": 12, "depth": 12, "nodeSize": 1, "plane": "xy"},
    {"name": "walled", "width": 12, "depth": 12, "nodeSize": 1, "plane": "xy", "cells": [
      ".....##.....", ".....##.....", ".....##.....", ".....##.....", ".....##.....", ".....##.....",
      ".....##.....", ".....##.....", ".....##.....", ".....##.....", "............", "............"]}
  ]}}]}]})";

class AgentsTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    engine::SceneFormat::LoadScene(*app, kScene, "agents.json");
    finder = engine::Pathfinder::active();
    ASSERT_NE(finder, nullptr);
  }
  EntityAI* MakeAgent(engine::Vector3 at) {
    engine::SceneObject* go = app->scene().CreateObject("Fish");
    go->node()->SetPosition(at);
    return EntityAI::GetEntityAI(go);
  }
  // Walks until the agent reports the end; returns the highest y it passed and checks every
  // position against the walled graph when `avoidWall`.
  float Walk(EntityAI* ai, bool avoidWall) {
    float maxY = -1e9f;
    const engine::GridGraph& walled = finder->graphs[1];
    for (int frame = 0; frame < 2000 && !ai->reachedEndOfPath(); ++frame) {
      app->Step();
      engine::Vector3 p = ai->node()->position();
      maxY = std::max(maxY, p.y);
      if (avoidWall) {
        EXPECT_TRUE(walled.Walkable(walled.Cell(p))) << "at " << p.x << ", " << p.y;
      }
    }
    return maxY;
  }
  engine::Pathfinder* finder = nullptr;
};

TEST_F(AgentsTest, AgentWalksRoundTheWallToItsDestination) {
  EntityAI* ai = MakeAgent({-4.5f, -4.5f, 3});
  ai->SetTraversableGraphs("walled");
  ai->SetDestination(4.5f, -4.5f, 0);
  float maxY = Walk(ai, true);
  ASSERT_TRUE(ai->reachedEndOfPath());
  engine::Vector3 end = ai->node()->position();
  EXPECT_NEAR(end.x, 4.5f, ai->endReachedDistance + 1e-3f);
  EXPECT_NEAR(end.y, -4.5f, ai->endReachedDistance + 1e-3f);
  EXPECT_FLOAT_EQ(end.z, 3);  // the agent keeps its own depth on a 2D graph
  EXPECT_GT(maxY, 4);         // round the top of the wall
  // Standing still: no movement step.
  app->Step();
  EXPECT_EQ(ai->lastDeltaPos(), engine::Vector2(0, 0));
}

TEST_F(AgentsTest, GraphMaskDecidesWhetherTheShortWayIsAllowed) {
  EntityAI* direct = MakeAgent({-4.5f, -4.5f, 0});
  direct->SetTraversableGraphs("open");
  direct->SetDestination(engine::Vector3(4.5f, -4.5f, 0));
  app->Step();
  // The first step heads straight along x, at maxSpeed.
  EXPECT_NEAR(direct->lastDeltaPos().x, direct->maxSpeed * app->time().deltaTime, 1e-4);
  EXPECT_NEAR(direct->lastDeltaPos().y, 0, 1e-4);
  EXPECT_LT(Walk(direct, false), -4);

  EntityAI* detour = MakeAgent({-4.5f, -4.5f, 0});
  detour->SetTraversableGraphs("walled");
  EXPECT_EQ(detour->GetComponent<PathSeeker>()->graphMask, 2);
  detour->SetDestination(engine::Vector3(4.5f, -4.5f, 0));
  EXPECT_GT(Walk(detour, true), 4);
  EXPECT_TRUE(detour->reachedEndOfPath());

  // An unknown graph name allows nothing, and says so.
  EntityAI* lost = MakeAgent({0, 0, 0});
  lost->SetTraversableGraphs("sea");
  lost->SetDestination(engine::Vector3(1, 1, 0));
  app->Step();
  EXPECT_EQ(lost->node()->position(), engine::Vector3(0, 0, 0));
  EXPECT_TRUE(log->Contains("no graph named \"sea\""));
}

TEST_F(AgentsTest, ScriptsSteerAgentsAndRescanTheGraphs) {
  lua::LuaEnv env;
  BindShellForScripts(env);
  engine::SceneObject* fish = app->scene().CreateObject("Fish");
  engine::SceneObject* plain = app->scene().CreateObject("Plain");
  engine::SceneObject* target = app->scene().CreateObject("Target");
  target->node()->SetPosition({3, 2, 0});
  env.SetGlobal("fish", fish);
  env.SetGlobal("plain", plain);
  env.SetGlobal("target", target);
  env.DoString(R"(
    local a = EntityAI.GetEntityAI(fish)
    same = rawequal(a, EntityAI.GetEntityAI(fish)) or a == EntityAI.GetEntityAI(fish)
    LCC.SetAITarget(plain.transform, target.transform)
    LCC.SetAITarget(fish.transform, target.transform)
    a:SetDestination(Vector3(1, 1, 0))
    a:SetDestination(3, 2, 0)
    okNil, errNil = pcall(LCC.SetAITarget, nil, target.transform)
    LCC.ScanNavMesh(10, 0, 0, 0.5, 8, 6)
    okBad = pcall(LCC.ScanNavMesh, 0, 0, 0, 1, 0, 4)
    delta = a.lastDeltaPos
  )",
               "agents");
  EXPECT_TRUE(env.GetGlobal<bool>("same"));
  EXPECT_EQ(plain->GetComponent<EntityAI>(), nullptr);  // nothing added, nothing changed
  EntityAI* ai = fish->GetComponent<EntityAI>();
  ASSERT_NE(ai, nullptr);
  EXPECT_TRUE(ai->hasDestination());
  EXPECT_EQ(ai->destination(), engine::Vector3(3, 2, 0));
  EXPECT_FALSE(env.GetGlobal<bool>("okNil"));
  for (const engine::GridGraph& g : finder->graphs) {
    EXPECT_EQ(g.center, engine::Vector3(10, 0, 0));
    EXPECT_EQ(g.width, 8);
    EXPECT_EQ(g.depth, 6);
    EXPECT_FLOAT_EQ(g.nodeSize, 0.5f);
    EXPECT_TRUE(g.scanned());
  }
  EXPECT_FALSE(env.GetGlobal<bool>("okBad"));
  EXPECT_EQ(finder->graphs[0].width, 8);  // a refused scan leaves the graphs as they were
}

}  // namespace
