/*
 * Checks how carried plates and chairs are dropped and put back, with physics running in a fixture
 * room. A drop needs two earlier calls: one names the held object, the other takes the chosen
 * character's holder as the reference pose. DropObject then shows the object at that pose and lets
 * it fall, and a reset returns the objects to their start poses but leaves their kinematic flags
 * alone. Plates and chairs keep separate held objects and references. The later tests feed in a
 * bad saved character and a missing start pose.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameRoom.h"
#include "MyItemsHolderManager.h"

namespace hollowmere {
namespace {

using fixtures::Room;

TEST(ItemsHolder, ADroppedPlateFallsFromTheHoldersPoseAndRestsOnTheFloor) {
  Room r(1);
  EXPECT_EQ(r.force->mainPlayerR.get(), &r.Body(r.players[1])) << "the force controller found the same character";
  hm::SceneObject* plate = r.plates[0];
  r.items->SetHoldedObject(plate);
  plate->Hide();  // picked up: the scene's wiring hides it and shows the holder
  r.Holder(1, true).Show();
  r.items->SetReference_Plate1();
  EXPECT_EQ(r.items->reference_Object.get(), &r.Holder(1, true).GetTransform());
  r.Seconds(1);
  // The character moves after the reference was taken, so the drop has to use the holder's pose at
  // the time of the call, not a copy from earlier.
  r.players[1]->GetTransform().SetPosition({10, 1, 3});
  r.Seconds(0.5);
  const hm::Vec3 holderAt = r.Holder(1, true).GetTransform().Position();

  r.items->DropObject();
  EXPECT_TRUE(plate->IsActive());
  EXPECT_FALSE(r.Body(plate).kinematic);
  EXPECT_EQ(plate->GetTransform().Position(), holderAt);
  EXPECT_TRUE(r.Holder(1, true).IsShown()) << "the holder is the level game manager's business";
  r.Seconds(3);
  EXPECT_NEAR(plate->GetTransform().Position().y, 0.025f, 0.02f) << "rests on the floor";
  EXPECT_NEAR(plate->GetTransform().Position().x, holderAt.x, 0.05f);
  EXPECT_NEAR(plate->GetTransform().Position().z, holderAt.z, 0.05f);

  // Dropped again without naming a new one: moved to wherever the holder is now.
  r.players[1]->GetTransform().SetPosition({-8, 1, -8});
  r.Seconds(0.1);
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
  ASSERT_LT(dropped->GetTransform().Position().y, 0.5f);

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
  // The flag survives the reset in both directions: the dropped plate is free to settle on the
  // table, while the carried one was never dropped and stays kinematic.
  EXPECT_FALSE(r.Body(dropped).kinematic) << "a dropped plate stays dynamic";
  EXPECT_TRUE(r.Body(carried).kinematic);
  r.Seconds(3);
  // The resting height on the floor was 0.025, so 1.025 is the same plate on a surface 1 higher.
  EXPECT_NEAR(dropped->GetTransform().Position().y, 1.025f, 0.02f) << "stands on the table at its start pose";
  EXPECT_NEAR(dropped->GetTransform().Position().x, r.platePoses[0]->Position().x, 0.01f);

  // Plates and chairs are independent.
  EXPECT_EQ(r.items->holided_Chaire_Object.get(), nullptr);
  EXPECT_EQ(r.items->reference_Chaire_Object.get(), nullptr);
  const hm::Vec3 chairAt = r.chairs[0]->GetTransform().Position();
  r.items->SetHoldedChaire1Object(r.chairs[0]);
  r.items->SetReference_Chaire1();
  r.items->DropChaireObject();
  EXPECT_EQ(r.chairs[0]->GetTransform().Position(), r.Holder(0, false).GetTransform().Position());
  EXPECT_NE(r.chairs[0]->GetTransform().Position(), chairAt);
  // The chair calls have their own fields, so the carried plate and its reference are unchanged.
  EXPECT_EQ(r.items->holided_Object.get(), carried);
  EXPECT_EQ(r.items->reference_Object.get(), &r.Holder(0, true).GetTransform());
  r.items->ResetChaire1_Transform();
  EXPECT_EQ(r.chairs[0]->GetTransform().Position(), chairAt);
  EXPECT_TRUE(r.Body(r.plates[1]).kinematic);
}

// The manager, the holder manager and the force controller all read the saved
// character; one outside the list is reported by the manager alone, once a load.
TEST(ItemsHolder, ASavedCharacterOutsideTheListLogsOneErrorPerLevelLoad) {
  Room r(7);
  auto reports = [&] {
    std::size_t n = 0;
    for (const auto& line : r.engine.GetLog().Lines())
      n += line.text.find("CurrentPlayer") != std::string::npos ? 1 : 0;
    return n;
  };
  r.Seconds(0.5);
  r.items->SetReference_Plate1();
  r.items->SetReference_Chaire1();
  EXPECT_EQ(reports(), 1u);
  EXPECT_EQ(r.engine.GetLog().ErrorCount(), 1u);
  EXPECT_EQ(r.force->mainPlayerR.get(), r.players[0]->Get<hm::RigidBody>()) << "character 0 stands in";
  r.engine.LoadScene(0);
  r.Seconds(0.5);
  // Loading builds the scene anew, so the old manager pointer must be replaced before it is used
  // again.
  r.items = r.engine.FindFirst<MyItemsHolderManager>();
  ASSERT_NE(r.items, nullptr);
  r.items->SetReference_Plate1();
  EXPECT_EQ(reports(), 2u) << "one more for the second load";
}

TEST(ItemsHolder, AuthoringFaultsSkipOnlyTheirStep) {
  Room r(7, 1);  // a saved character beyond the list; the second plate has no start pose
  // The load has logged already, so the checks below count only errors added from here on.
  const std::size_t errors = r.engine.GetLog().ErrorCount();
  r.items->SetReference_Plate1();
  r.items->SetReference_Chaire1();
  r.items->SetReference_Plate1();
  EXPECT_EQ(r.engine.GetLog().ErrorCount() - errors, 0u) << "the level game manager reported it on the load";
  EXPECT_EQ(r.items->reference_Object.get(), &r.Holder(0, true).GetTransform()) << "character 0 stands in";

  // An odd position and a hidden plate make both effects visible: the reset shows the plate again
  // but, having no start pose for it, does not move it.
  r.plates[1]->GetTransform().SetPosition({3, 3, 3});
  r.plates[1]->Hide();
  r.items->ResetPlates1_Transform();
  EXPECT_EQ(r.engine.GetLog().ErrorCount() - errors, 1u);
  EXPECT_TRUE(r.plates[1]->IsActive());
  EXPECT_EQ(r.plates[1]->GetTransform().Position(), (hm::Vec3{3, 3, 3})) << "left where it is";

  std::vector<std::string> faults;
  r.items->CheckAuthoring(faults);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "platesOriginalTransform_1 has 1 start poses for 2 objects of plates_1");

  r.items->holided_Object.reset();
  r.items->DropObject();  // nothing named: a fault, no crash
  // The two errors are the missing pose and this drop; CheckAuthoring put its finding in the
  // vector and added nothing to the log.
  EXPECT_EQ(r.engine.GetLog().ErrorCount() - errors, 2u);
}

}  // namespace
}  // namespace hollowmere
