// The room with physics that the items holder and force controller tests share.
#pragma once

#include <string>
#include <vector>

#include "00_Hollowmere/MyScripts/MyAddForce.h"
#include "MyGameMAnager.h"
#include "MyItemsHolderManager.h"
#include "MyPlayerHolderManager.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "physics/RigidBody.h"

namespace hollowmere::fixtures {

// A room: a floor with its top at y = 0, a table whose top is at y = 1, two characters
// with plate and chair holders in their hands, two plates and a chair standing on the
// table at their start poses (kinematic, as they are placed), the level game manager,
// the holder manager and the force controller on one object.
struct Room {
  // The room owns its engine, and the pointers below lead to objects the engine's scene holds, so
  // none may be kept after the room is gone.
  hm::Engine engine;
  MyItemsHolderManager* items = nullptr;
  MyAddForce* force = nullptr;
  std::vector<hm::SceneObject*> players, plates, chairs;
  std::vector<hm::Transform*> platePoses;

  // With platePosesGiven at 1, plate0 gets a start pose and plate1 none, while both plates are
  // still registered. That gives a pose list shorter than the plate list.
  explicit Room(int savedPlayer = 0, int platePosesGiven = 2) {
    // Written before the scene loads, so components that read the saved player as they start find
    // this value.
    engine.Save().WriteInt(keys::CurrentPlayer, savedPlayer);
    // The arguments are captured by copy, since the engine keeps the builder after the
    // constructor's parameters are gone.
    engine.SetBuildList({{"room", [=, this](hm::Engine& e) {
                            hm::SceneObject& floor = e.CreateObject("floor");
                            floor.GetTransform().SetPosition({0, -0.5f, 0});
                            // The centre at -0.5 plus half the height of 1 puts the top at 0.
                            floor.Add<hm::Collider>().size = {40, 1, 40};
                            hm::SceneObject& table = e.CreateObject("table");
                            table.GetTransform().SetPosition({0, 0.5f, 0});
                            // The top is at 0.5 + 0.5 = 1, and the table reaches from -1.5 to 1.5
                            // along x. Whatever is placed on it has to fit in that span.
                            table.Add<hm::Collider>().size = {3, 1, 1};
                            hm::SceneObject& level = e.CreateObject("level");
                            auto& gm = level.Add<MyGameMAnager>();
                            items = &level.Add<MyItemsHolderManager>();
                            force = &level.Add<MyAddForce>();
                            for (int i = 0; i < 2; ++i) {
                              hm::SceneObject& p = e.CreateObject("player" + std::to_string(i));
                              p.id = p.name;
                              p.Hide();
                              // The characters stand at x = 5 and x = 10, both clear of the
                              // table's edge at 1.5.
                              p.GetTransform().SetPosition({5.0f + 5 * i, 1, 0});
                              p.Add<hm::Collider>().shape = "capsule";
                              hm::RigidBody& body = p.Add<hm::RigidBody>();
                              // Without this a push could tip the capsule over, and the holders in
                              // front of it would swing along.
                              body.freezeRotation = true;
                              body.linearDrag = 4;
                              auto& holders = p.Add<MyPlayerHolderManager>();
                              hm::SceneObject& plate = e.CreateObject("plateHolder", &p);
                              // Relative to the character: for player0 at (5, 1, 0), unturned, the
                              // holder is at (5, 1.5, 0.9).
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
                            // Makes a body and adds it to `into`, then returns its start pose, or
                            // null when none is wanted. It captures by reference, which holds
                            // because it is called only while the builder runs.
                            auto thing = [&](const std::string& name, hm::Vec3 size, hm::Vec3 at,
                                             std::vector<hm::SceneObject*>& into, bool withPose) -> hm::Transform* {
                              hm::SceneObject& o = e.CreateObject(name);
                              o.id = name;
                              o.Add<hm::Collider>().size = size;
                              hm::RigidBody& b = o.Add<hm::RigidBody>();
                              // A kinematic body is not moved by gravity or contacts, so the thing
                              // stays exactly at its pose until this flag is cleared.
                              b.kinematic = true;
                              b.mass = 0.5f;
                              into.push_back(&o);
                              o.GetTransform().SetPosition(at);
                              if (!withPose) return nullptr;
                              // The pose is an object of its own, not a child of the thing, so it
                              // stays behind when the thing is carried off.
                              hm::SceneObject& pose = e.CreateObject(name + "Start");
                              pose.GetTransform().SetPosition(at);
                              return &pose.GetTransform();
                            };
                            for (int i = 0; i < 2; ++i) {
                              // Plates stand at x = -0.5 and 0.5. The height 1.025 is the table
                              // top plus half the plate's thickness of 0.05.
                              hm::Transform* pose = thing("plate" + std::to_string(i), {0.4f, 0.05f, 0.4f},
                                                          {-0.5f + i, 1.025f, 0}, plates, i < platePosesGiven);
                              items->plates_1.push_back(plates.back());
                              // A missing pose is left out, not stored as null, so the pose lists
                              // hold only usable entries.
                              if (pose) {
                                items->platesOriginalTransform_1.push_back(pose);
                                platePoses.push_back(pose);
                              }
                            }
                            items->chaire_1.push_back(nullptr);
                            // The centre at 1.5 with height 1 puts the chair's foot on the table
                            // top. It covers x from 0.95 to 1.45, clear of plate1, which ends at
                            // 0.7.
                            hm::Transform* chairPose = thing("chair", {0.5f, 1, 0.5f}, {1.2f, 1.5f, 0}, chairs, true);
                            items->chaire_1.back() = chairs.back();
                            items->chaireOriginalTransform_1.push_back(chairPose);
                            return true;
                          }}});
    engine.LoadScene(0);
    engine.Frame();
  }
  // There is no null check: pass a character, a plate or the chair, since the holders, the floor
  // and the table have no body.
  hm::RigidBody& Body(hm::SceneObject* o) { return *o->Get<hm::RigidBody>(); }
  hm::SceneObject& Holder(int player, bool plate) {
    auto* h = players[player]->Get<MyPlayerHolderManager>();
    return *(plate ? h->plateHolder_Reference : h->Chair1Holder_Reference).get();
  }
  void Seconds(double s) { engine.RunSeconds(s); }
};

}  // namespace hollowmere::fixtures
