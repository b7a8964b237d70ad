/*
 * Runs the carry, drop, reset and push mechanics in a small simulated room with real colliders and
 * bodies. Room builds the scene and loads it; the tests then name a held object, take the holder
 * in the character's hands as the reference, and drop or reset the object while time advances. The
 * managers find the playing character through the saved index, so that value is stored before the
 * scene loads. Results are read from transforms and bodies after the simulation has had time to
 * settle, and authoring mistakes are measured by the growth of the engine's error count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "00_Hollowmere/MyScripts/MyAddForce.h"
#include "MyGameMAnager.h"
#include "MyItemsHolderManager.h"
#include "MyPlayerHolderManager.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "physics/RigidBody.h"

namespace hollowmere {
namespace {

// A room: a floor with its top at y = 0, a table whose top is at y = 1, two characters
// with plate and chair holders in their hands, two plates and a chair standing on the
// table at their start poses (kinematic, as they are placed), the level game manager,
// the holder manager and the force controller on one object.
struct Room {
  hm::Engine engine;
  MyItemsHolderManager* items = nullptr;
  MyAddForce* force = nullptr;
  std::vector<hm::SceneObject*> players, plates, chairs;
  // Holds just the start poses that were really given, so it can be shorter than plates.
  std::vector<hm::Transform*> platePoses;

  // savedPlayer may lie outside the two characters, and platePosesGiven below 2 leaves the later
  // plates without a start pose. Both are used to provoke authoring errors.
  explicit Room(int savedPlayer = 0, int platePosesGiven = 2) {
    engine.Save().WriteInt(keys::CurrentPlayer, savedPlayer);
    // The builder stores this Room's address and appends to its vectors, so a Room must stay where
    // it was constructed, and a second load would add to the lists instead of replacing them.
    engine.SetBuildList({{"room", [=, this](hm::Engine& e) {
                            hm::SceneObject& floor = e.CreateObject("floor");
                            // The box is 1 high and centred at -0.5, which puts its top at y = 0.
                            // The table below is centred at 0.5, so its top is at 1.
                            floor.GetTransform().SetPosition({0, -0.5f, 0});
                            floor.Add<hm::Collider>().size = {40, 1, 40};
                            hm::SceneObject& table = e.CreateObject("table");
                            table.GetTransform().SetPosition({0, 0.5f, 0});
                            table.Add<hm::Collider>().size = {3, 1, 1};
                            hm::SceneObject& level = e.CreateObject("level");
                            auto& gm = level.Add<MyGameMAnager>();
                            items = &level.Add<MyItemsHolderManager>();
                            force = &level.Add<MyAddForce>();
                            for (int i = 0; i < 2; ++i) {
                              hm::SceneObject& p = e.CreateObject("player" + std::to_string(i));
                              p.id = p.name;
                              // Characters start hidden; the level game manager shows the one that
                              // plays.
                              p.Hide();
                              p.GetTransform().SetPosition({5.0f + 5 * i, 1, 0});
                              p.Add<hm::Collider>().shape = "capsule";
                              hm::RigidBody& body = p.Add<hm::RigidBody>();
                              body.freezeRotation = true;
                              body.linearDrag = 4;
                              auto& holders = p.Add<MyPlayerHolderManager>();
                              hm::SceneObject& plate = e.CreateObject("plateHolder", &p);
                              // Local to the character, so the holder follows when the character
                              // moves and its world pose changes with it.
                              plate.GetTransform().SetLocalPosition({0, 0.5f, 0.9f});
                              plate.Hide();
                              hm::SceneObject& chair = e.CreateObject("chairHolder", &p);
                              chair.GetTransform().SetLocalPosition({0, 0.2f, 0.8f});
                              chair.Hide();
                              holders.plateHolder_Reference = &plate;
                              holders.Chair1Holder_Reference = &chair;
                              gm.all_Players.push_back(&p);
                              players.push_back(&p);
                            }
                            // Creates one kinematic body at the given spot, appends it to the list
                            // and returns its start pose, or null when none is wanted. The pose is
                            // a separate object, so it stays put when the body is moved.
                            auto thing = [&](const std::string& name, hm::Vec3 size, hm::Vec3 at,
                                             std::vector<hm::SceneObject*>& into, bool withPose) -> hm::Transform* {
                              hm::SceneObject& o = e.CreateObject(name);
                              o.id = name;
                              o.Add<hm::Collider>().size = size;
                              hm::RigidBody& b = o.Add<hm::RigidBody>();
                              b.kinematic = true;
                              b.mass = 0.5f;
                              into.push_back(&o);
                              o.GetTransform().SetPosition(at);
                              if (!withPose) return nullptr;
                              hm::SceneObject& pose = e.CreateObject(name + "Start");
                              pose.GetTransform().SetPosition(at);
                              return &pose.GetTransform();
                            };
                            for (int i = 0; i < 2; ++i) {
                              // The plates stand at x = -0.5 and 0.5. Their height is the table
                              // top at 1 plus half the thickness of 0.05, which gives 1.025.
                              hm::Transform* pose = thing("plate" + std::to_string(i), {0.4f, 0.05f, 0.4f},
                                                          {-0.5f + i, 1.025f, 0}, plates, i < platePosesGiven);
                              items->plates_1.push_back(plates.back());
                              if (pose) {
                                items->platesOriginalTransform_1.push_back(pose);
                                platePoses.push_back(pose);
                              }
                            }
                            items->chaire_1.push_back(nullptr);
                            // The chair is 1 high, so its centre is at 1.5 when it stands on the
                            // table top.
                            hm::Transform* chairPose = thing("chair", {0.5f, 1, 0.5f}, {1.2f, 1.5f, 0}, chairs, true);
                            items->chaire_1.back() = chairs.back();
                            items->chaireOriginalTransform_1.push_back(chairPose);
                            return true;
                          }}});
    engine.LoadScene(0);
    // The scene is built by the time this frame has run, so the tests can use the pointers
    // straight after construction.
    engine.Frame();
  }
  hm::RigidBody& Body(hm::SceneObject* o) { return *o->Get<hm::RigidBody>(); }
  hm::SceneObject& Holder(int player, bool plate) {
    auto* h = players[player]->Get<MyPlayerHolderManager>();
    return *(plate ? h->plateHolder_Reference : h->Chair1Holder_Reference).get();
  }
  void Seconds(double s) { engine.RunSeconds(s); }
};

TEST(ItemsHolder, ADroppedPlateFallsFromTheHoldersPoseAndRestsOnTheFloor) {
  // The saved index 1 selects the second character, so a manager that simply took the first one
  // would be noticed.
  Room r(1);
  EXPECT_EQ(r.force->mainPlayerR.get(), &r.Body(r.players[1])) << "the force controller found the same character";
  hm::SceneObject* plate = r.plates[0];
  r.items->SetHoldedObject(plate);
  plate->Hide();  // picked up: the scene's wiring hides it and shows the holder
  r.Holder(1, true).Show();
  r.items->SetReference_Plate1();
  EXPECT_EQ(r.items->reference_Object.get(), &r.Holder(1, true).GetTransform());
  r.Seconds(1);
  // The character moves after the reference was taken. The drop must therefore use the holder's
  // pose at that moment, not one remembered from SetReference_Plate1.
  r.players[1]->GetTransform().SetPosition({10, 1, 3});
  r.Seconds(0.5);
  const hm::Vec3 holderAt = r.Holder(1, true).GetTransform().Position();

  r.items->DropObject();
  EXPECT_TRUE(plate->IsActive());
  EXPECT_FALSE(r.Body(plate).kinematic);
  EXPECT_EQ(plate->GetTransform().Position(), holderAt);
  EXPECT_TRUE(r.Holder(1, true).IsShown()) << "the holder is the level game manager's business";
  r.Seconds(3);
  // Half the plate's thickness of 0.05 above the floor at y = 0.
  EXPECT_NEAR(plate->GetTransform().Position().y, 0.025f, 0.02f) << "rests on the floor";
  EXPECT_NEAR(plate->GetTransform().Position().x, holderAt.x, 0.05f);
  EXPECT_NEAR(plate->GetTransform().Position().z, holderAt.z, 0.05f);

  // Dropped again without naming a new one: moved to wherever the holder is now.
  r.players[1]->GetTransform().SetPosition({-8, 1, -8});
  r.Seconds(0.1);
  // The plate is already dynamic and lying on the floor here, and the held object and the
  // reference are still set from the first drop.
  r.items->DropObject();
  EXPECT_EQ(plate->GetTransform().Position(), r.Holder(1, true).GetTransform().Position());
  EXPECT_TRUE(plate->IsActive());
}

TEST(ItemsHolder, AResetPutsPlatesBackOnTheTableAndKeepsTheirPhysics) {
  Room r;
  hm::SceneObject* dropped = r.plates[0];
  r.items->SetHoldedObject(dropped);
  r.items->SetReference_Plate1();
  r.items->DropObject();
  r.Seconds(3);
  // Confirms that the plate really left the table, where its centre was at 1.025. Otherwise the
  // reset below would prove nothing.
  ASSERT_LT(dropped->GetTransform().Position().y, 0.5f);

  // This plate is named and hidden as if carried but is never dropped, so it is still kinematic
  // when the reset shows it and puts it back.
  hm::SceneObject* carried = r.plates[1];
  r.items->SetHoldedObject(carried);
  carried->Hide();
  r.Holder(0, true).Show();
  r.items->ResetPlates1_Transform();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(r.plates[i]->IsActive());
    EXPECT_EQ(r.plates[i]->GetTransform().Position(), r.platePoses[i]->Position());
  }
  EXPECT_TRUE(r.Holder(0, true).IsShown()) << "the holder in the hands is not touched";
  EXPECT_EQ(r.items->holided_Object.get(), carried);
  EXPECT_FALSE(r.Body(dropped).kinematic) << "a dropped plate stays dynamic";
  EXPECT_TRUE(r.Body(carried).kinematic);
  // The dropped plate is dynamic again after the reset, so it has to stay up by resting on the
  // table and not by being fixed in place.
  r.Seconds(3);
  EXPECT_NEAR(dropped->GetTransform().Position().y, 1.025f, 0.02f) << "stands on the table at its start pose";
  EXPECT_NEAR(dropped->GetTransform().Position().x, r.platePoses[0]->Position().x, 0.01f);

  // Plates and chairs are independent.
  EXPECT_EQ(r.items->holided_Chaire_Object.get(), nullptr);
  EXPECT_EQ(r.items->reference_Chaire_Object.get(), nullptr);
  const hm::Vec3 chairAt = r.chairs[0]->GetTransform().Position();
  // The chair has its own held object and reference. Dropping it must leave the plate's pair as it
  // was, which the checks after the drop confirm.
  r.items->SetHoldedChaire1Object(r.chairs[0]);
  r.items->SetReference_Chaire1();
  r.items->DropChaireObject();
  EXPECT_EQ(r.chairs[0]->GetTransform().Position(), r.Holder(0, false).GetTransform().Position());
  EXPECT_NE(r.chairs[0]->GetTransform().Position(), chairAt);
  EXPECT_EQ(r.items->holided_Object.get(), carried);
  EXPECT_EQ(r.items->reference_Object.get(), &r.Holder(0, true).GetTransform());
  r.items->ResetChaire1_Transform();
  EXPECT_EQ(r.chairs[0]->GetTransform().Position(), chairAt);
  EXPECT_TRUE(r.Body(r.plates[1]).kinematic);
}

TEST(ItemsHolder, AuthoringFaultsAreReportedOnceAndSkipOnlyTheirStep) {
  Room r(7, 1);  // a saved character beyond the list; the second plate has no start pose
  // The bad saved index may already have been logged while the room was built, so the later counts
  // are differences from this point.
  const std::size_t errors = r.engine.GetLog().ErrorCount();
  r.items->SetReference_Plate1();
  r.items->SetReference_Chaire1();
  EXPECT_EQ(r.engine.GetLog().ErrorCount() - errors, 1u) << "reported once";
  EXPECT_EQ(r.items->reference_Object.get(), &r.Holder(0, true).GetTransform()) << "character 0 stands in";

  // Moved and hidden first, so the reset can be seen to show the plate again without moving it,
  // since it has no pose to go to.
  r.plates[1]->GetTransform().SetPosition({3, 3, 3});
  r.plates[1]->Hide();
  r.items->ResetPlates1_Transform();
  EXPECT_EQ(r.engine.GetLog().ErrorCount() - errors, 2u);
  EXPECT_TRUE(r.plates[1]->IsActive());
  EXPECT_EQ(r.plates[1]->GetTransform().Position(), (hm::Vec3{3, 3, 3})) << "left where it is";

  std::vector<std::string> faults;
  r.items->CheckAuthoring(faults);
  ASSERT_EQ(faults.size(), 1u);
  // One fault is expected in total: one pose for two plates. The chair has its pose and adds
  // nothing.
  EXPECT_EQ(faults[0], "platesOriginalTransform_1 has 1 start poses for 2 objects of plates_1");

  r.items->holided_Object.reset();
  r.items->DropObject();  // nothing named: a fault, no crash
  EXPECT_EQ(r.engine.GetLog().ErrorCount() - errors, 3u);
}

TEST(ForceController, APushMovesTheCharacterAlongTheAxisAndStopsWhenSwitchedOff) {
  Room r(1);
  hm::RigidBody& body = r.Body(r.players[1]);
  // The capsule is placed at y = 1, and the check below confirms that it rests there, so later
  // movement comes from the push alone.
  r.Seconds(1);  // settle on the floor
  const hm::Vec3 start = body.Position();
  ASSERT_NEAR(start.y, 1, 0.02f);
  r.force->ActivateBackForce(200);
  r.Seconds(0.5);
  EXPECT_LT(body.Velocity().z, -15) << "towards (0, 0, -1) at close to 20 units/s";
  // Seven units in half a second is an average of 14 units/s, so the character must have picked up
  // speed early in the push.
  EXPECT_LT(body.Position().z, start.z - 7);
  EXPECT_NEAR(body.Position().x, start.x, 1e-3f) << "along the axis only";
  EXPECT_NEAR(body.Position().y, start.y, 0.02f);
  r.force->DisableForces();
  // The body has a linear drag of 4, and three seconds let the leftover speed die away before it
  // is measured.
  r.Seconds(3);
  EXPECT_LT(body.Velocity().Length(), 0.05f);
  const hm::Vec3 stopped = body.Position();
  // Another second with almost no change in position shows that the force is really off and not
  // just balanced by drag.
  r.Seconds(1);
  EXPECT_NEAR(body.Position().z, stopped.z, 1e-3f);
}

}  // namespace
}  // namespace hollowmere
