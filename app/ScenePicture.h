// A picture of the scene for a person: the level seen from above (the ground and colliders,
// trigger volumes outlined, the character, enemies, checkpoints and the door labelled by
// name, the camera's view direction), or, for a scene with no ground (the menu), its visible
// controls as labelled boxes; the status line as its caption. Written as a PNG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "core/Status.h"

namespace hollowmere {

class Session;

// Where the world lies in the picture: x to the right, z upwards, y (height) left out.
struct PictureFrame {
  double minX = 0, maxZ = 0;  // the world point at the picture's top-left margin corner
  double scale = 1;           // pixels per world unit
  int margin = 0;
  int width = 0, height = 0;
  // The pixel where the world point (x, ?, z) is drawn.
  int PixelX(double x) const;
  int PixelY(double z) const;
};

struct PictureBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// What a picture written shows, for whoever reads it back.
struct DrawnPicture {
  bool fromAbove = false;  // the level's map; false: the controls as boxes
  PictureFrame frame;
  std::map<std::string, PictureBox> controls;  // by id, when drawn as boxes
};

// The colours things are drawn in, for whoever reads the picture back.
struct PictureColour {
  std::uint8_t r, g, b;
};
namespace colours {
inline constexpr PictureColour kBackground{255, 255, 255};
inline constexpr PictureColour kGround{214, 214, 204};
inline constexpr PictureColour kCharacter{30, 90, 220};
inline constexpr PictureColour kEnemy{210, 40, 40};
inline constexpr PictureColour kCheckpoint{20, 150, 60};
inline constexpr PictureColour kTrigger{230, 140, 20};
inline constexpr PictureColour kDoor{120, 70, 30};
inline constexpr PictureColour kCamera{20, 20, 20};
inline constexpr PictureColour kButton{190, 215, 245};
inline constexpr PictureColour kLabel{250, 250, 235};
inline constexpr PictureColour kSlider{200, 235, 200};
}  // namespace colours

// What was drawn, once the file is written; or why it could not be drawn or written.
hm::Result<DrawnPicture> DrawScenePicture(Session& session, const std::string& caption,
                                          const std::filesystem::path& file);

}  // namespace hollowmere
