/*
 * Draws one PNG of a session's scene with cairo, reached through a table of late-bound functions.
 * DrawScenePicture checks that the library is usable, then picks a map or a list of controls.
 * DrawMap gathers objects and their extent in one pass, derives scale and picture size from it,
 * and paints in layers where later ones cover earlier ones. DrawControls stacks one box per
 * control. Both hand back the geometry they drew with, and only after the file is written.
 */
#include "ScenePicture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AllComponents.h"
#include "Session.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "kits/controller/CharacterAttack.h"
#include "kits/controller/FightRoster.h"
#include "kits/controller/HealthController.h"
#include "kits/controller/PlayerController.h"
#include "media/Camera.h"
#include "media/Controls.h"
#include "media/TextLabel.h"
#include "physics/RigidBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/TriggerVolume.h"
#include "web/LateLibrary.h"

namespace hollowmere {

namespace {

// The picture's size whatever the level's: the longer side of the world fits these.
constexpr double kMapWidth = 700, kMapHeight = 900;
// The margin goes on all four sides; the caption's strip is added to the height alone.
constexpr int kMargin = 40, kCaption = 36;
// Beyond this a position is a far-off marker, not part of the level's map.
constexpr double kFar = 10000;
// A trigger volume without a shape has no extent of its own: it is drawn as a square this wide.
constexpr double kTriggerSide = 2;
constexpr double kMarkerRadius = 0.8;  // world units; never less than kMinMarker pixels
constexpr double kMinMarker = 5;

// The drawing library and the twenty or so it links (fonts, pixels, the X protocol) are opened
// at the first picture rather than at every launch (see web/LateLibrary.h).
struct CairoLibrary {
  // decltype takes the signature from cairo.h without using the function, so these fields leave
  // nothing for the linker to resolve.
  decltype(&::cairo_arc) arc;
  decltype(&::cairo_close_path) close_path;
  decltype(&::cairo_create) create;
  decltype(&::cairo_destroy) destroy;
  decltype(&::cairo_fill) fill;
  decltype(&::cairo_fill_preserve) fill_preserve;
  decltype(&::cairo_image_surface_create) image_surface_create;
  decltype(&::cairo_line_to) line_to;
  decltype(&::cairo_move_to) move_to;
  decltype(&::cairo_new_path) new_path;
  decltype(&::cairo_paint) paint;
  decltype(&::cairo_rectangle) rectangle;
  decltype(&::cairo_select_font_face) select_font_face;
  decltype(&::cairo_set_dash) set_dash;
  decltype(&::cairo_set_font_size) set_font_size;
  decltype(&::cairo_set_line_width) set_line_width;
  decltype(&::cairo_set_source_rgb) set_source_rgb;
  decltype(&::cairo_show_text) show_text;
  decltype(&::cairo_status_to_string) status_to_string;
  decltype(&::cairo_stroke) stroke;
  decltype(&::cairo_surface_destroy) surface_destroy;
  decltype(&::cairo_surface_flush) surface_flush;
  decltype(&::cairo_surface_write_to_png) surface_write_to_png;
  hm::Status usable;  // ok, or why it cannot be used
};

// Filled once, at the first call, and kept for the whole process, a failure included: a library
// that could not be used then is not tried again.
const CairoLibrary& Cairo() {
  static const CairoLibrary cairo = [] {
    CairoLibrary c{};
    hm::web_internal::LateLibrary lib("libcairo.so.2", "the drawing library");
    // A further cairo function needs both a field above and a line here. The table starts zeroed,
    // so a field without its line stays null.
    lib.Bind(c.arc, "cairo_arc");
    lib.Bind(c.close_path, "cairo_close_path");
    lib.Bind(c.create, "cairo_create");
    lib.Bind(c.destroy, "cairo_destroy");
    lib.Bind(c.fill, "cairo_fill");
    lib.Bind(c.fill_preserve, "cairo_fill_preserve");
    lib.Bind(c.image_surface_create, "cairo_image_surface_create");
    lib.Bind(c.line_to, "cairo_line_to");
    lib.Bind(c.move_to, "cairo_move_to");
    lib.Bind(c.new_path, "cairo_new_path");
    lib.Bind(c.paint, "cairo_paint");
    lib.Bind(c.rectangle, "cairo_rectangle");
    lib.Bind(c.select_font_face, "cairo_select_font_face");
    lib.Bind(c.set_dash, "cairo_set_dash");
    lib.Bind(c.set_font_size, "cairo_set_font_size");
    lib.Bind(c.set_line_width, "cairo_set_line_width");
    lib.Bind(c.set_source_rgb, "cairo_set_source_rgb");
    lib.Bind(c.show_text, "cairo_show_text");
    lib.Bind(c.status_to_string, "cairo_status_to_string");
    lib.Bind(c.stroke, "cairo_stroke");
    lib.Bind(c.surface_destroy, "cairo_surface_destroy");
    lib.Bind(c.surface_flush, "cairo_surface_flush");
    lib.Bind(c.surface_write_to_png, "cairo_surface_write_to_png");
    c.usable = lib.Usable();
    return c;
  }();
  return cairo;
}

// Owns the surface and its drawing context. Pass it by reference: a copy would release both a
// second time.
struct Surface {
  // Declared before `cr` because members are initialised in this order and `cr` is made from it.
  cairo_surface_t* surface;
  cairo_t* cr;
  Surface(int w, int h)
      : surface(Cairo().image_surface_create(CAIRO_FORMAT_RGB24, w, h)), cr(Cairo().create(surface)) {}
  ~Surface() {
    Cairo().destroy(cr);
    Cairo().surface_destroy(surface);
  }
};

// Cairo wants 0 to 1, so a component of 51 becomes 0.2. The colour stays set for whatever is drawn
// next.
void Colour(cairo_t* cr, PictureColour c) { Cairo().set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// `y` is the text's baseline, not its top. The call also leaves the colour and the current point
// changed, so callers set their own colour after it.
void Text(cairo_t* cr, double x, double y, const std::string& text, double size, PictureColour c = {0, 0, 0}) {
  Colour(cr, c);
  Cairo().select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  Cairo().set_font_size(cr, size);
  Cairo().move_to(cr, x, y);
  Cairo().show_text(cr, text.c_str());
}

// Height is ignored, as the map is seen from above. NaN and infinite positions fail too, which
// keeps them out of the extent and out of the conversion to whole pixels.
bool Near(const hm::Vec3& p) {
  return std::isfinite(p.x) && std::isfinite(p.z) && std::abs(p.x) < kFar && std::abs(p.z) < kFar;
}

// The collider's outline on the ground plane: a box's four corners, turned with its object.
std::vector<hm::Vec3> Outline(const hm::SceneObject& o, const hm::Collider& c) {
  const hm::Transform& t = o.GetTransform();
  const hm::Quat turn = t.Rotation();
  // The centre is an offset in the object's own axes, so it is turned before it is added.
  const hm::Vec3 at = t.Position() + turn * c.center;
  hm::Collider::Shape shape = hm::Collider::Shape::Box;
  if (!c.ParseShape(shape)) shape = hm::Collider::Shape::Box;  // an unknown shape: drawn as a box
  std::vector<hm::Vec3> corners;
  // Each shape other than a box becomes a ring of 16 points, 22.5 degrees apart, lying flat
  // whatever the object's rotation.
  if (shape != hm::Collider::Shape::Box) {
    for (int i = 0; i < 16; ++i) {
      const double a = i * 2 * M_PI / 16;
      corners.push_back(at + hm::Vec3{static_cast<float>(c.radius * std::cos(a)), 0, static_cast<float>(c.radius * std::sin(a))});
    }
    return corners;
  }
  const float hx = c.size.x / 2, hz = c.size.z / 2;
  // The corners go round in order so that the closed path does not cross itself. An unturned box
  // of size 4 by 2 gives (-2,-1), (2,-1), (2,1), (-2,1) around its centre.
  for (auto [sx, sz] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
    corners.push_back(at + turn * hm::Vec3{sx * hx, 0, sz * hz});
  return corners;
}

std::string Caption(const std::string& status) { return status.empty() ? std::string("(no status)") : status; }

hm::Result<DrawnPicture> Write(Surface& s, const std::filesystem::path& file, DrawnPicture drawn) {
  Cairo().surface_flush(s.surface);
  const cairo_status_t status = Cairo().surface_write_to_png(s.surface, file.c_str());
  if (status != CAIRO_STATUS_SUCCESS)
    return hm::Status::Fail("cannot write the picture " + file.string() + ": " + Cairo().status_to_string(status));
  return drawn;
}

// Over the markers: where each fighter faces (a tick), its health (a bar under it, red
// what it has lost), an enemy's behaviour beside its name, and what flies (arrows as
// short strokes along their way, thrown bodies as dots).
void DrawFighters(cairo_t* cr, const PictureFrame& f, hm::Engine& engine, double radius) {
  for (const hm::FighterView& v : hm::FightRoster::Of(engine).View()) {
    if (!Near(v.position)) continue;
    const double x = f.PixelX(v.position.x), y = f.PixelY(v.position.z);
    const hm::Vec3 ahead = hm::FightRoster::Along(v.heading);
    Colour(cr, colours::kCamera);
    Cairo().set_line_width(cr, 2);
    Cairo().move_to(cr, x, y);
    // World z grows up the picture while pixel y grows down it, hence the minus.
    Cairo().line_to(cr, x + ahead.x * radius * 2, y - ahead.z * radius * 2);
    Cairo().stroke(cr);
    // A marker of radius 5 gets a bar 20 pixels wide that starts 3 pixels below it.
    const double w = std::max(4 * radius, 16.0), top = y + radius + 3;
    // Without a maximum the share is 0 rather than a division by zero, and the clamp keeps the
    // green within the bar.
    const double share = v.maxHealth > 0 ? std::clamp(double(v.health / v.maxHealth), 0.0, 1.0) : 0.0;
    Cairo().set_source_rgb(cr, 0.85, 0.15, 0.15);
    Cairo().rectangle(cr, x - w / 2, top, w, 4);
    Cairo().fill(cr);
    Cairo().set_source_rgb(cr, 0.15, 0.7, 0.2);
    // Laid over the full red bar: 30 of 40 health on a bar of 20 pixels leaves 15 green and 5 red.
    Cairo().rectangle(cr, x - w / 2, top, w * share, 4);
    Cairo().fill(cr);
    if (!v.doing.empty()) Text(cr, x + radius + 3, y + radius + 10, v.doing, 10, colours::kEnemy);
  }
  engine.ForEachObject([&](hm::SceneObject& o) {
    const auto* attack = o.IsActive() ? o.Get<hm::CharacterAttack>() : nullptr;
    if (!attack) return;
    for (const hm::Projectile& p : attack->InFlight()) {
      if (!Near(p.position)) continue;
      const double x = f.PixelX(p.position.x), y = f.PixelY(p.position.z);
      Colour(cr, colours::kCamera);
      if (p.kind == hm::Projectile::Kind::Arrow) {
        // The stroke runs 0.8 world units back along the velocity. An arrow at rest has no
        // direction to normalise and gets a stroke of no length. One flying steeply looks shorter,
        // since only x and z are drawn.
        const hm::Vec3 back = p.velocity.Length() > 0 ? p.velocity.Normalized() * 0.8f : hm::Vec3{};
        Cairo().set_line_width(cr, 1.5);
        Cairo().move_to(cr, x, y);
        Cairo().line_to(cr, f.PixelX(p.position.x - back.x), f.PixelY(p.position.z - back.z));
        Cairo().stroke(cr);
      } else {
        Cairo().arc(cr, x, y, 3, 0, 2 * M_PI);
        Cairo().fill(cr);
      }
    }
  });
}

hm::Result<DrawnPicture> DrawMap(hm::Engine& engine, const std::string& caption, const std::filesystem::path& file) {
  struct Thing {
    const hm::SceneObject* object;
    std::vector<hm::Vec3> outline;  // colliders
    bool body = false;
  };
  std::vector<Thing> colliders;
  std::vector<const hm::SceneObject*> triggers, enemies, characters, doors, cameras;
  // The limits start crossed, so the first point sets all four, and minX still above maxX later
  // means that no point was taken.
  double minX = std::numeric_limits<double>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
  auto grow = [&](const hm::Vec3& p) {
    if (!Near(p)) return;
    minX = std::min(minX, double(p.x));
    maxX = std::max(maxX, double(p.x));
    minZ = std::min(minZ, double(p.z));
    maxZ = std::max(maxZ, double(p.z));
  };
  // Doors by their registered name: the picture need not be rebuilt with the door's header.
  const hm::ComponentType* door = AllComponents().Find("MyOpenDoor");
  auto isDoor = [door](const hm::SceneObject& o) {
    // When no such type is registered, nothing counts as a door and the object falls to the later
    // tests.
    if (!door) return false;
    for (const auto& c : o.Components())
      if (door->Is(*c)) return true;
    return false;
  };
  engine.ForEachObject([&](hm::SceneObject& o) {
    if (!o.IsActive()) return;
    const hm::Vec3 at = o.GetTransform().Position();
    if (const auto* c = o.Get<hm::Collider>()) {
      // Colliders are kept apart from the roles below, so a character with a collider gets both an
      // outline and a marker. The outline's points stretch the map, not just the object's
      // position.
      Thing t{&o, Outline(o, *c), o.Get<hm::RigidBody>() != nullptr};
      for (const auto& p : t.outline) grow(p);
      colliders.push_back(std::move(t));
    }
    bool placed = true;
    // The first match decides: a player that also carries a camera is listed as a character alone.
    if (o.Get<hm::PlayerController>()) characters.push_back(&o);
    else if (o.Get<hm::AICombatController>()) enemies.push_back(&o);
    else if (isDoor(o)) doors.push_back(&o);
    else if (o.Get<hm::TriggerVolume>()) triggers.push_back(&o);
    else if (o.Get<hm::Camera>()) cameras.push_back(&o);
    else placed = false;
    // Objects without a role do not stretch the map, so a stray helper object cannot shrink
    // everything else.
    if (placed) grow(at);
  });
  DrawnPicture drawn;
  drawn.fromAbove = true;
  // Nothing to show: the extent becomes the single point at the origin.
  if (minX > maxX) minX = maxX = minZ = maxZ = 0;
  // At least one unit a side, which keeps the scale finite for a single point or a line.
  const double w = std::max(maxX - minX, 1.0), h = std::max(maxZ - minZ, 1.0);
  // The queued labels hold this by reference, so `drawn` must not be moved before they have run;
  // it is moved only in the last statement.
  PictureFrame& f = drawn.frame;
  // The smaller ratio keeps the proportions. A world 70 wide and 30 deep gives min(10, 30) = 10
  // pixels a unit, and so a picture of 780 by 416 with margins and caption.
  f.scale = std::min(kMapWidth / w, kMapHeight / h);
  f.minX = minX;
  f.maxZ = maxZ;
  f.margin = kMargin;
  f.width = static_cast<int>(std::ceil(w * f.scale)) + 2 * kMargin;
  f.height = static_cast<int>(std::ceil(h * f.scale)) + 2 * kMargin + kCaption;
  Surface s(f.width, f.height);
  cairo_t* cr = s.cr;
  Colour(cr, colours::kBackground);
  Cairo().paint(cr);
  auto path = [&](const std::vector<hm::Vec3>& points) {
    // Drops any path left over; the first line_to after it then acts as a move_to.
    Cairo().new_path(cr);
    for (const auto& p : points) Cairo().line_to(cr, f.PixelX(p.x), f.PixelY(p.z));
    Cairo().close_path(cr);
  };
  // Static colliders (the ground, walls) filled; moving bodies only outlined, on top.
  for (bool bodies : {false, true})
    for (const Thing& t : colliders) {
      if (t.body != bodies) continue;
      path(t.outline);
      if (!bodies) {
        Colour(cr, colours::kGround);
        // Keeps the path, which the stroke below still needs.
        Cairo().fill_preserve(cr);
      }
      Cairo().set_source_rgb(cr, 0.35, 0.35, 0.35);
      Cairo().set_line_width(cr, bodies ? 1.5 : 1);
      Cairo().stroke(cr);
    }
  const double side = std::max(kTriggerSide * f.scale, 2 * kMinMarker);
  // Labels wait here until the outlines and the facing ticks are drawn. Each closure copies its
  // values, because the loop's variables are gone by the time it runs.
  std::vector<std::function<void()>> labels;
  for (const hm::SceneObject* o : triggers) {
    const hm::Vec3 p = o->GetTransform().Position();
    if (!Near(p)) continue;
    const bool checkpoint = o->id.starts_with("checkpoint");
    Colour(cr, checkpoint ? colours::kCheckpoint : colours::kTrigger);
    const double dash[] = {4, 3};
    // A count of 0 switches dashing off, so checkpoints get a solid outline and other triggers 4
    // pixels on, 3 off.
    Cairo().set_dash(cr, dash, checkpoint ? 0 : 2, 0);
    Cairo().set_line_width(cr, checkpoint ? 2.5 : 2);  // whole pixels either side of the outline
    // Its footprint on the ground: a box's turned rectangle, a sphere's circle, never smaller
    // than a marker; a volume without a shape, the square.
    double right = f.PixelX(p.x) + side / 2;
    hm::VolumeShape shape;
    const hm::TriggerVolume* volume = o->Get<hm::TriggerVolume>();
    if (volume && volume->ShapeNow(shape) && shape.kind == hm::VolumeShape::Kind::Sphere && std::isfinite(shape.radius)) {
      const double r = std::max(static_cast<double>(shape.radius) * f.scale, kMinMarker);
      Cairo().new_path(cr);
      Cairo().arc(cr, f.PixelX(p.x), f.PixelY(p.z), r, 0, 2 * M_PI);
      right = f.PixelX(p.x) + r;
    } else if (volume && volume->ShapeNow(shape) && Near(shape.size)) {
      // The smallest marker turned back into world units: at 2 pixels a unit it is 2.5, so a thin
      // volume is still 10 pixels across. The floor under the scale avoids dividing by zero.
      const float least = static_cast<float>(kMinMarker / std::max(f.scale, 1e-6));
      const float hx = std::max(shape.size.x / 2, least), hz = std::max(shape.size.z / 2, least);
      Cairo().new_path(cr);
      // Starts far to the left so that the first corner replaces it; the label goes beside the
      // rightmost corner, wherever the rotation puts it.
      right = -1e9;
      for (auto [sx, sz] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        const hm::Vec3 c = p + shape.rotation * hm::Vec3{sx * hx, 0, sz * hz};
        Cairo().line_to(cr, f.PixelX(c.x), f.PixelY(c.z));
        right = std::max(right, static_cast<double>(f.PixelX(c.x)));
      }
      Cairo().close_path(cr);
    } else {
      Cairo().rectangle(cr, f.PixelX(p.x) - side / 2, f.PixelY(p.z) - side / 2, side, side);
    }
    Cairo().stroke(cr);
    // The dash pattern stays with the context, so without this the later strokes would be dashed
    // too.
    Cairo().set_dash(cr, nullptr, 0, 0);
    if (checkpoint)
      labels.push_back([=, &f] { Text(cr, right + 3, f.PixelY(p.z) + 4, o->name, 11, colours::kCheckpoint); });
  }
  // At 10 pixels a unit this is 8 pixels; at 3 it would be 2.4, so the minimum of 5 holds.
  const double radius = std::max(kMarkerRadius * f.scale, kMinMarker);
  // Queues only the name. The shape itself is drawn further down, after the labels.
  auto marker = [&](const hm::SceneObject* o, PictureColour c) {
    const hm::Vec3 p = o->GetTransform().Position();
    if (!Near(p)) return;
    labels.push_back([=, &f] { Text(cr, f.PixelX(p.x) + radius + 3, f.PixelY(p.z) - radius, o->name, 12, c); });
    return;
  };
  for (const auto* o : doors) marker(o, colours::kDoor);
  for (const auto* o : enemies) marker(o, colours::kEnemy);
  // The character's label says what it does; a tick from its marker shows where it faces.
  for (const auto* o : characters) {
    const hm::Vec3 p = o->GetTransform().Position();
    if (!Near(p)) continue;
    // Indexed by the number GetActivity() gives, so the words must keep the order and the count of
    // that enumeration.
    static constexpr const char* kDoing[] = {"standing", "walking", "running", "in the air", "down"};
    const auto* pc = o->Get<hm::PlayerController>();
    const std::string text = o->name + (pc ? std::string(" (") + kDoing[static_cast<int>(pc->GetActivity())] + ")" : "");
    labels.push_back([=, &f] { Text(cr, f.PixelX(p.x) + radius + 3, f.PixelY(p.z) - radius, text, 12, colours::kCharacter); });
    const hm::Vec3 ahead = o->GetTransform().Rotation() * hm::Vec3{0, 0, 1};
    // Facing straight up or down leaves no direction on the ground, and so no tick. Otherwise
    // dividing by the flattened length makes each tick 2.2 radii long, however far the character
    // tilts.
    if (const double len = std::hypot(ahead.x, ahead.z); len > 1e-3) {
      Colour(cr, colours::kCharacter);
      Cairo().set_line_width(cr, 3);
      Cairo().move_to(cr, f.PixelX(p.x), f.PixelY(p.z));
      Cairo().line_to(cr, f.PixelX(p.x) + ahead.x / len * radius * 2.2, f.PixelY(p.z) - ahead.z / len * radius * 2.2);
      Cairo().stroke(cr);
    }
  }
  // The labels are painted here, so cameras, doors and markers all come over them.
  for (const auto& l : labels) l();
  // The camera under the markers: its arrow may point across the character.
  for (const auto* o : cameras) {
    const hm::Vec3 p = o->GetTransform().Position();
    if (!Near(p)) continue;
    const hm::Vec3 ahead = o->GetTransform().Rotation() * hm::Vec3{0, 0, 1};
    const double len = std::hypot(ahead.x, ahead.z);
    const double x = f.PixelX(p.x), y = f.PixelY(p.z);
    Colour(cr, colours::kCamera);
    Cairo().rectangle(cr, x - 4, y - 4, 8, 8);
    Cairo().fill(cr);
    if (len > 1e-3) {
      // Seen from above, the view's direction on the ground: an arrow of a fixed length.
      const double dx = ahead.x / len, dy = -ahead.z / len, arrow = 30;
      Cairo().set_line_width(cr, 2);
      Cairo().move_to(cr, x, y);
      Cairo().line_to(cr, x + dx * arrow, y + dy * arrow);
      Cairo().stroke(cr);
      Cairo().move_to(cr, x + dx * arrow, y + dy * arrow);
      // The head's two back corners lie 8 pixels behind the tip and 5 to either side, along (-dy,
      // dx). For a view towards +z, dx is 0 and dy is -1: the tip is at y - 30 and the corners at
      // y - 22, x + 5 and x - 5.
      Cairo().line_to(cr, x + dx * (arrow - 8) - dy * 5, y + dy * (arrow - 8) + dx * 5);
      Cairo().line_to(cr, x + dx * (arrow - 8) + dy * 5, y + dy * (arrow - 8) - dx * 5);
      Cairo().close_path(cr);
      Cairo().fill(cr);
    }
    Text(cr, x + 6, y + 16, "camera (" + o->name + ")", 10, colours::kCamera);
  }
  // The markers over the labels: a label never hides what it names.
  for (const auto* o : doors) {
    const hm::Vec3 p = o->GetTransform().Position();
    if (!Near(p)) continue;
    Colour(cr, colours::kDoor);
    // A bar four radii wide and one high, centred on the door and not turned with it.
    Cairo().rectangle(cr, f.PixelX(p.x) - 2 * radius, f.PixelY(p.z) - radius / 2, 4 * radius, radius);
    Cairo().fill(cr);
  }
  // Enemies first, so that a character standing on the same spot stays visible.
  for (auto [list, c] : {std::pair{&enemies, colours::kEnemy}, {&characters, colours::kCharacter}})
    for (const auto* o : *list) {
      const hm::Vec3 p = o->GetTransform().Position();
      if (!Near(p)) continue;
      Colour(cr, c);
      Cairo().new_path(cr);
      Cairo().arc(cr, f.PixelX(p.x), f.PixelY(p.z), radius, 0, 2 * M_PI);
      Cairo().fill(cr);
    }
  // After the markers, because the facing ticks start at their centres and would otherwise be
  // covered.
  DrawFighters(cr, f, engine, radius);
  Text(cr, 8, f.height - 12, Caption(caption), 13);
  return Write(s, file, std::move(drawn));
}

// The visible controls, a box a line in scene order, indented under their parents.
hm::Result<DrawnPicture> DrawControls(hm::Engine& engine, const std::string& caption, const std::filesystem::path& file) {
  struct Row {
    const hm::SceneObject* object;
    int depth;
    std::string text;
    PictureColour fill;
  };
  std::vector<Row> rows;
  engine.ForEachObject([&](hm::SceneObject& o) {
    // The id is the key under which the box is returned, so a control without one cannot be
    // listed.
    if (!o.IsActive() || o.id.empty()) return;
    int depth = 0;
    for (const hm::SceneObject* p = o.Parent(); p; p = p->Parent()) ++depth;
    std::string text = o.id;
    PictureColour fill{};
    // A button that describes itself as empty is not shown as one, but may still appear as a
    // slider or a label. The order of these tests settles the colour when an object has several.
    if (const auto* b = o.Get<hm::Button>(); b && !b->Describe().empty()) fill = colours::kButton;
    else if (o.Get<hm::Slider>()) fill = colours::kSlider;
    else if (o.Get<hm::TextLabel>()) fill = colours::kLabel;
    else return;
    // Added whatever the colour, so a button that carries a label shows the label's text too.
    if (const auto* l = o.Get<hm::TextLabel>()) text += ": " + hm::QuoteText(l->text);
    if (const auto* sl = o.Get<hm::Slider>()) text += ": " + sl->Describe();
    rows.push_back({&o, depth, text, fill});
  });
  constexpr int kRow = 30, kGap = 6, kBoxWidth = 420, kIndent = 24;
  DrawnPicture drawn;
  drawn.frame.margin = kMargin;
  // Room for four steps of indent: 420 + 80 + 96 = 596 pixels.
  drawn.frame.width = kBoxWidth + 2 * kMargin + 4 * kIndent;
  // Three rows give 3 * 36 + 80 + 36 = 224 pixels; with no rows there is still space for the
  // caption.
  drawn.frame.height = static_cast<int>(rows.size()) * (kRow + kGap) + 2 * kMargin + kCaption;
  Surface s(drawn.frame.width, drawn.frame.height);
  cairo_t* cr = s.cr;
  Colour(cr, colours::kBackground);
  Cairo().paint(cr);
  int y = kMargin;
  for (const Row& r : rows) {
    // Deeper controls stay at the fourth step, the most the picture's width allows for.
    PictureBox box{kMargin + std::min(r.depth, 4) * kIndent, y, kBoxWidth, kRow};
    drawn.controls[r.object->id] = box;
    // The half pixel centres the one-pixel outline on whole pixels, so it is not smeared over two.
    // The box returned to the caller keeps whole numbers.
    Cairo().rectangle(cr, box.x + 0.5, box.y + 0.5, box.width, box.height);
    Colour(cr, r.fill);
    Cairo().fill_preserve(cr);
    Cairo().set_source_rgb(cr, 0.3, 0.3, 0.3);
    Cairo().set_line_width(cr, 1);
    Cairo().stroke(cr);
    Text(cr, box.x + 8, box.y + 20, r.text, 13);
    y += kRow + kGap;
  }
  Text(cr, 8, drawn.frame.height - 12, Caption(caption), 13);
  return Write(s, file, std::move(drawn));
}

}  // namespace

// Rounds to the nearest pixel, with minX landing on the margin: margin 40, minX -5 and scale 10
// put x = 0 at 90.
int PictureFrame::PixelX(double x) const { return margin + static_cast<int>(std::lround((x - minX) * scale)); }
// Turned over, so that maxZ is at the top: margin 40, maxZ 20 and scale 10 put z = 5 at 190.
int PictureFrame::PixelY(double z) const { return margin + static_cast<int>(std::lround((maxZ - z) * scale)); }

hm::Result<DrawnPicture> DrawScenePicture(Session& session, const std::string& caption,
                                          const std::filesystem::path& file) {
  // Must come before any drawing, since the functions below call through the table without looking
  // at it again.
  if (const hm::Status& usable = Cairo().usable; !usable)
    return hm::Status::Fail("cannot draw the picture " + file.string() + ": " + usable.Why());
  hm::Engine& engine = session.GetEngine();
  // A scene with ground to stand on is drawn as a map; one without (the menu) as its controls.
  bool ground = false;
  engine.ForEachObject([&](hm::SceneObject& o) {
    // Ground means an active collider without a rigid body; a scene whose colliders all belong to
    // moving bodies is drawn as controls.
    if (!ground && o.IsActive() && o.Get<hm::Collider>() && !o.Get<hm::RigidBody>()) ground = true;
  });
  return ground ? DrawMap(engine, caption, file) : DrawControls(engine, caption, file);
}

}  // namespace hollowmere

#if defined(__SANITIZE_ADDRESS__)
// The text's font library keeps what it read of the system's fonts for the whole process and
// frees some of it nowhere: not a leak of this program's, and not one a test can end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
