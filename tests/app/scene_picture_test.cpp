// The console's picture of the shipped scenes, read back from the PNG: what must be drawn
// is found at the pixels where the picture's frame puts it, in its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "AllComponents.h"
#include "ScenePicture.h"
#include "Session.h"
#include "TempFolder.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"
#include "scene/ObjectCopy.h"
#include "web/ImageCodec.h"

namespace hollowmere {
namespace {

struct ShippedGame {
  explicit ShippedGame(int scene) {
    engine = hm::MakeEngine(hm::RuntimeOptions{});
    hm::InstallObjectCopier(*engine, AllComponents());
    std::vector<hm::SceneError> errors;
    engine->SetBuildList(hm::MakeBuildList(std::string(HM_SOURCE_DIR) + "/content", AllComponents(), errors));
    EXPECT_TRUE(errors.empty()) << errors[0].ToString();
    engine->LoadScene(scene);
    engine->RunFrames(2);
    session = std::make_unique<Session>(*engine, AllComponents());
  }
  hm::SceneObject& Object(const std::string& id) {
    hm::SceneObject* o = engine->FindById(id);
    if (!o) throw std::runtime_error("no " + id);
    return *o;
  }
  std::unique_ptr<hm::Engine> engine;
  std::unique_ptr<Session> session;
};

struct Image {
  hm::Picture picture;
  explicit Image(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    hm::Result<hm::Picture> d = hm::DecodeImage(bytes);
    if (!d) throw std::runtime_error(file.string() + ": " + d.Why());
    picture = std::move(d).Value();
  }
  bool Is(int x, int y, PictureColour c) const {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return false;
    const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 4;
    return picture.rgba[at] == c.r && picture.rgba[at + 1] == c.g && picture.rgba[at + 2] == c.b;
  }
  // Within `reach` pixels: outlines are a few pixels wide and rounded to the pixel grid.
  bool Near(int x, int y, PictureColour c, int reach = 2) const {
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx)
        if (Is(x + dx, y + dy, c)) return true;
    return false;
  }
  // Anywhere in [x0, x1) by [y0, y1): text is there when some pixel is in its colour.
  bool Any(int x0, int y0, int x1, int y1, PictureColour c) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Is(x, y, c)) return true;
    return false;
  }
};

constexpr PictureColour kText{0, 0, 0};

// The picture drawn and read back; a failure to write it fails the test.
DrawnPicture Draw(ShippedGame& game, const std::string& caption, const std::filesystem::path& file) {
  hm::Result<DrawnPicture> drawn = DrawScenePicture(*game.session, caption, file);
  EXPECT_EQ(drawn.Why(), "");
  return drawn ? std::move(drawn).Value() : DrawnPicture{};
}

TEST(Picture, TheLevelFromAboveShowsTheGroundTheCharacterEnemiesCheckpointsDoorAndCamera) {
  ShippedGame game(1);
  test::TempFolder temp;
  const auto file = temp.path() / "level.png";
  const DrawnPicture drawn = Draw(game, "Level1 | coins 0", file);
  ASSERT_TRUE(drawn.fromAbove);
  const Image image(file);
  const PictureFrame& f = drawn.frame;
  ASSERT_EQ(image.picture.width, f.width);
  ASSERT_EQ(image.picture.height, f.height);
  auto at = [&](const std::string& id) {
    const hm::Vec3 p = game.Object(id).GetTransform().Position();
    return std::pair{f.PixelX(p.x), f.PixelY(p.z)};
  };
  const struct {
    const char* id;
    PictureColour colour;
  } filled[] = {
      {"knight", colours::kCharacter},
      {"enemy1", colours::kEnemy},
      {"boss", colours::kEnemy},
      {"arenaDoor", colours::kDoor},
      {"mainCamera", colours::kCamera},
  };
  for (const auto& c : filled) {
    const auto [x, y] = at(c.id);
    EXPECT_TRUE(image.Is(x, y, c.colour)) << c.id << " at " << x << "," << y;
  }
  // A checkpoint is outlined by its footprint (a box 16 wide across the way): its ends in
  // its colour, its middle the ground's.
  const auto [cx, cy] = at("checkpoint1");
  EXPECT_TRUE(image.Is(cx, cy, colours::kGround));
  const int half = static_cast<int>(std::lround(8 * f.scale));
  EXPECT_TRUE(image.Near(cx - half, cy, colours::kCheckpoint)) << "left end of checkpoint1";
  EXPECT_TRUE(image.Near(cx + half, cy, colours::kCheckpoint)) << "right end of checkpoint1";
  EXPECT_FALSE(image.Near(cx - half - 6, cy, colours::kCheckpoint)) << "beyond the left end of checkpoint1";
  // The kill zone under the chasm: a box 60 wide and 8 deep, its corners where they are.
  const auto [kx, ky] = at("killZone");
  const int kw = static_cast<int>(std::lround(30 * f.scale)), kd = static_cast<int>(std::lround(4 * f.scale));
  EXPECT_TRUE(image.Any(kx - kw - 2, ky - kd, kx - kw + 3, ky + kd, colours::kTrigger)) << "the kill zone's left side";
  EXPECT_TRUE(image.Any(kx + kw - 2, ky - kd, kx + kw + 3, ky + kd, colours::kTrigger)) << "the kill zone's right side";
  EXPECT_FALSE(image.Any(kx - kw - 12, ky - kd, kx - kw - 4, ky + kd, colours::kTrigger)) << "beyond the kill zone";
  // The ground fills its collider; the margin stays blank; the caption is written under it.
  const hm::Vec3 g = game.Object("ground").GetTransform().Position();
  EXPECT_TRUE(image.Is(f.PixelX(g.x - 25), f.PixelY(g.z - 30), colours::kGround));
  EXPECT_TRUE(image.Is(2, 2, colours::kBackground));
  EXPECT_TRUE(image.Any(0, f.height - 30, 80, f.height, kText)) << "no caption text at the bottom";

  // Moved, the character is drawn where it stands now.
  const auto [oldX, oldY] = at("knight");
  game.Object("knight").GetTransform().SetPosition({10, 0, 40});
  const DrawnPicture again = Draw(game, "", file);
  const Image moved(file);
  EXPECT_TRUE(moved.Is(again.frame.PixelX(10), again.frame.PixelY(40), colours::kCharacter));
  EXPECT_FALSE(moved.Near(oldX, oldY, colours::kCharacter, 1));
}

TEST(Picture, TheMenuShowsItsVisibleControlsAsBoxes) {
  ShippedGame game(0);
  test::TempFolder temp;
  const auto file = temp.path() / "menu.png";
  const DrawnPicture drawn = Draw(game, "MainMenu", file);
  EXPECT_FALSE(drawn.fromAbove);
  const Image image(file);
  ASSERT_TRUE(drawn.controls.count("playButton"));
  ASSERT_TRUE(drawn.controls.count("coinsCount"));
  EXPECT_FALSE(drawn.controls.count("buyButton")) << "the shop is not on screen";
  for (const auto& [id, colour] : {std::pair{"playButton", colours::kButton}, {"coinsCount", colours::kLabel}}) {
    const PictureBox& b = drawn.controls.at(id);
    EXPECT_TRUE(image.Is(b.x + b.width - 20, b.y + b.height / 2, colour)) << id;
    EXPECT_TRUE(image.Any(b.x + 4, b.y + 4, b.x + 60, b.y + b.height - 4, kText)) << id << ": its id written in it";
  }

  const hm::Result<DrawnPicture> nowhere =
      DrawScenePicture(*game.session, "", temp.path() / "no-such-folder" / "menu.png");
  EXPECT_NE(nowhere.Why().find("cannot write the picture"), std::string::npos) << nowhere.Why();
}

}  // namespace
}  // namespace hollowmere
