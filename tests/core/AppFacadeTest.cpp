/*
 * Checks the registry that files components under names and can create them on the scene object
 * called "GameManager". The typed AddManager creates the component or returns the one already
 * filed, the overload with a pointer files an existing component, and GetManager looks one up with
 * a type check. An entry does not keep its component alive: once the object is destroyed the
 * lookup gives null, yet the name stays taken. AppFacade::Instance() answers for the current App,
 * so registries are not shared between Apps.
 */
#include <gtest/gtest.h>

#include "core/AppFacade.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

// Two unrelated component types, so that a name filed as one can be requested as the other.
struct ManagerA : engine::Component {
  const char* TypeName() const override { return "ManagerA"; }
};
struct ManagerB : engine::Component {
  const char* TypeName() const override { return "ManagerB"; }
};

class AppFacadeTest : public test::AppTest {};

TEST_F(AppFacadeTest, AddManagerOfATypeMakesOneComponentOnGameManager) {
  engine::SceneObject* gm = app->scene().CreateObject("GameManager");
  AppFacade& f = AppFacade::Instance();
  EXPECT_EQ(f.GetManager<ManagerA>("A"), nullptr);
  ManagerA* first = f.AddManager<ManagerA>("A");
  ManagerA* second = f.AddManager<ManagerA>("A");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(gm->GetComponents<ManagerA>().size(), 1u);
  EXPECT_EQ(first->gameObject(), gm);
  EXPECT_EQ(f.GetManager<ManagerA>("A"), first);
  // The typed overload logs only when it creates; the repeated call adds no line.
  EXPECT_EQ(log->Count("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! A"), 1u);
}

TEST_F(AppFacadeTest, FirstRegistrationKeepsTheNameAndEveryCallLogs) {
  engine::SceneObject* go = app->scene().CreateObject("holder");
  auto* a = go->AddComponent<ManagerA>();
  auto* b = go->AddComponent<ManagerA>();
  AppFacade& f = AppFacade::Instance();
  f.AddManager("X", a);
  // The second component is not filed, though it stays on its object, and the call is still
  // logged.
  f.AddManager("X", b);
  EXPECT_EQ(f.GetManager<ManagerA>("X"), a);
  EXPECT_EQ(log->Count("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! X"), 2u);
}

TEST_F(AppFacadeTest, WrongTypeIsAnErrorAndNoGameManagerFails) {
  AppFacade& f = AppFacade::Instance();
  EXPECT_THROW(f.AddManager<ManagerA>("A"), std::runtime_error);  // no "GameManager" yet
  // A failed add leaves no entry behind, so the same name works once "GameManager" exists.
  EXPECT_FALSE(f.HasManager("A"));
  app->scene().CreateObject("GameManager");
  f.AddManager<ManagerA>("A");
  EXPECT_THROW(f.GetManager<ManagerB>("A"), ManagerTypeError);
  EXPECT_THROW(f.AddManager<ManagerB>("A"), ManagerTypeError);
}

TEST_F(AppFacadeTest, GameManagerIsFoundAgainAfterItWasDestroyed) {
  engine::SceneObject* gm1 = app->scene().CreateObject("GameManager");
  AppFacade& f = AppFacade::Instance();
  EXPECT_EQ(f.AppGameManager(), gm1);
  ManagerA* m = f.AddManager<ManagerA>("A");
  ASSERT_NE(m, nullptr);
  app->scene().DestroyImmediate(gm1);
  // The entry refers to a destroyed component and nothing re-creates it.
  EXPECT_EQ(f.GetManager<ManagerA>("A"), nullptr);
  // The dead entry still holds the name, so adding gives null instead of a new component.
  EXPECT_EQ(f.AddManager<ManagerA>("A"), nullptr);
  engine::SceneObject* gm2 = app->scene().CreateObject("GameManager");
  EXPECT_EQ(f.AppGameManager(), gm2);
}

TEST_F(AppFacadeTest, EachAppHasItsOwnRegistry) {
  app->scene().CreateObject("GameManager");
  AppFacade::Instance().AddManager<ManagerA>("A");
  engine::AppOptions o;
  o.manualClock = true;
  engine::App other(o);
  EXPECT_FALSE(AppFacade::Instance().HasManager("A"));
}

}  // namespace
