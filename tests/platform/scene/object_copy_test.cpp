#include <gtest/gtest.h>

#include <string>

#include "core/Engine.h"
#include "core/ObjectCopier.h"
#include "media/TextLabel.h"
#include "runtime/PlatformComponents.h"
#include "scene/ObjectCopy.h"
#include "scene/Registry.h"

namespace hm {
namespace {

// A template entry (with a titled child) and two panels it is copied into.
struct Panels {
  Panels() {
    RegisterPlatformComponents(registry);
    InstallObjectCopier(engine, registry);
    entry = &Make("entry", nullptr);
    Make("entryTitle", entry).Add<TextLabel>().text = "template";
    left = &Make("left", nullptr);
    right = &Make("right", nullptr);
  }
  SceneObject& Make(const std::string& id, SceneObject* parent) {
    SceneObject& o = engine.CreateObject(id, parent);
    o.id = id;
    return o;
  }
  std::string Copy(SceneObject& into) {
    Result<ObjectCopy> c = ObjectCopier::Of(engine).Copy(*entry, into);
    EXPECT_EQ(c.Why(), "");
    if (!c) return "(none)";
    EXPECT_EQ(c->faults, "");
    return c->root->id;
  }

  ComponentRegistry registry;
  Engine engine;
  SceneObject *entry, *left, *right;
};

TEST(ObjectCopy, ACopyIsNumberedByItsPlaceAmongTheCopiesInItsPanel) {
  Panels p;
  EXPECT_EQ(p.Copy(*p.left), "entry#1");
  EXPECT_EQ(p.Copy(*p.left), "entry#2");
  // Another panel starts again at 1: what was copied elsewhere does not count.
  EXPECT_EQ(p.Copy(*p.right), "entry#1");
  ASSERT_NE(p.engine.FindById("entryTitle#2"), nullptr) << "the children carry their copy's number";
  EXPECT_EQ(p.engine.FindById("entryTitle#2")->Get<TextLabel>()->text, "template");

  // A panel emptied and filled again (a catalogue reloaded) numbers from 1 again.
  for (const auto& child : p.left->Children()) child->Destroy();
  EXPECT_EQ(p.Copy(*p.left), "entry#1") << "copies being destroyed hold no place";
  EXPECT_EQ(p.Copy(*p.left), "entry#2");
  p.engine.Frame();
  ASSERT_EQ(p.left->Children().size(), 2u);
  EXPECT_EQ(p.engine.FindById("entry#1")->Parent(), p.left);

  // A gap left by one entry removed is filled before the numbers go on.
  p.engine.FindById("entry#1")->Destroy();
  p.engine.Frame();
  EXPECT_EQ(p.Copy(*p.left), "entry#1");
  EXPECT_EQ(p.Copy(*p.left), "entry#3");
}

TEST(ObjectCopy, ACopyOfAnObjectWithNoIdIsToldApartByItsName) {
  Panels p;
  p.entry->id.clear();
  Result<ObjectCopy> first = ObjectCopier::Of(p.engine).Copy(*p.entry, *p.left);
  Result<ObjectCopy> second = ObjectCopier::Of(p.engine).Copy(*p.entry, *p.left);
  ASSERT_TRUE(first && second) << first.Why() << second.Why();
  SceneObject *a = first->root, *b = second->root;
  EXPECT_EQ(a->name, "entry#1");
  EXPECT_EQ(b->name, "entry#2");
  EXPECT_EQ(b->id, "");
  EXPECT_NE(p.engine.FindById("entryTitle#2"), nullptr);
}

}  // namespace
}  // namespace hm
