/*
 * Turns the view's state into JSON texts for a page, and checks the JSON a page sends back.
 * Outgoing messages are appended piece by piece to the writer's one buffer: Head empties it and
 * opens the object, the small writers add members, and the message closes its own brace. The
 * returned reference is to that buffer, so a text must be sent or copied before the next one is
 * written. Incoming text passes size, depth, parse, version and type checks before its fields are
 * read, and ReadPageMessage gives either a filled message or the reason for refusing it.
 */
#include "ViewProtocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace hollowmere {

namespace {

// The names are part of the wire format, so changing one changes the protocol for the page too. A
// value outside the enumerators falls through to "plain".
const char* KindName(ViewKind k) {
  switch (k) {
    case ViewKind::Plain: return "plain";
    case ViewKind::Ground: return "ground";
    case ViewKind::Body: return "body";
    case ViewKind::Character: return "character";
    case ViewKind::Enemy: return "enemy";
    case ViewKind::Trigger: return "trigger";
    case ViewKind::Checkpoint: return "checkpoint";
    case ViewKind::Door: return "door";
    case ViewKind::Camera: return "camera";
    case ViewKind::Ui: return "ui";
    case ViewKind::Arrow: return "arrow";
    case ViewKind::Thrown: return "thrown";
  }
  return "plain";
}

const char* ShapeName(ViewShape::Type t) {
  switch (t) {
    case ViewShape::Box: return "box";
    case ViewShape::Sphere: return "sphere";
    case ViewShape::Capsule: return "capsule";
    case ViewShape::None: break;
  }
  return "none";
}

// JSON text pieces appended to a buffer. The game's texts are UTF-8 as the scene files
// give them; control characters are escaped, and so is every byte that is not part of a
// well-formed UTF-8 sequence, as U+FFFD, so that a page always gets valid JSON.
void Str(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // The length of a well-formed sequence starting here, or 0.
      std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
      // A text that ends inside a sequence counts as malformed; this must come before the loop
      // below, which reads s[i + 1] up to s[i + n - 1].
      if (n && i + n > s.size()) n = 0;
      for (std::size_t k = 1; n && k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 0;
      if (n == 3) {
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) n = 0;  // overlong, or a surrogate
      }
      if (n == 4) {
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) n = 0;  // overlong, or past U+10FFFF
      }
      if (n) {
        out.append(s.substr(i, n));
        i += n;
      } else {
        // Only one byte is passed over, so reading resumes at the very next one and a good
        // character after a bad byte is kept. The overlong E0 80 80 becomes three U+FFFD, since a
        // lone 0x80 starts no sequence either.
        out += "\\ufffd";
        ++i;
      }
    }
  }
  out += '"';
}

// to_chars writes the shortest digits that read back as the same float (0.1f gives 0.1) and
// ignores the locale, so the decimal mark is a point everywhere. It adds no terminating zero,
// hence the append up to r.ptr.
void Num(std::string& out, float f) {
  if (!std::isfinite(f)) f = 0;  // JSON has no such numbers; the game holds none it shows
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  out.append(buf, r.ptr);
}

// The longest 64-bit value, -9223372036854775808, takes 20 characters, so the buffer cannot run
// short.
void Int(std::string& out, std::int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void Bool(std::string& out, bool b) { out += b ? "true" : "false"; }

template <std::size_t N>
void Nums(std::string& out, const std::array<float, N>& a) {
  out += '[';
  for (std::size_t i = 0; i < N; ++i) {
    if (i) out += ',';
    Num(out, a[i]);
  }
  out += ']';
}

// Starts with a comma, so a member must already stand before it. All four measures are written
// whatever the type: a sphere still carries its size, and the type tells which ones count.
void Shape(std::string& o, const ViewShape& shape) {
  o += ",\"shape\":{\"type\":\"";
  o += ShapeName(shape.type);
  o += "\",\"center\":";
  Nums(o, shape.center);
  o += ",\"size\":";
  Nums(o, shape.size);
  o += ",\"radius\":";
  Num(o, shape.radius);
  o += ",\"height\":";
  Num(o, shape.height);
  o += '}';
}

// How a shot is drawn: an arrow a thin rod along its flight, a thrown body a small ball (metres).
ViewShape ShotShape(ViewKind kind) {
  ViewShape s;
  if (kind == ViewKind::Arrow) {
    s.type = ViewShape::Box;
    // The long side lies on z because ShotPose turns +z to the direction of flight; on another
    // axis the arrow would fly sideways.
    s.size = {0.06f, 0.06f, 0.8f};
  } else {
    s.type = ViewShape::Sphere;
    s.radius = 0.15f;
  }
  return s;
}

// Leaves the object open after "type": callers add members that each begin with a comma, then the
// closing brace. Clearing drops the text but not what the last message's reference points to,
// which now reads as the new message.
void Head(std::string& out, const char* type) {
  out.clear();
  out += "{\"v\":";
  Int(out, kViewProtocolVersion);
  out += ",\"type\":\"";
  out += type;
  out += '"';
}

// ,"name":[entry,entry...] for the objects listed, each entry written by `entry`.
template <class List, class Entry>
void ListOf(std::string& out, const char* name, const List& list, Entry&& entry) {
  // An empty list leaves its member out altogether, so a page must take a missing name as nothing
  // changed.
  if (list.empty()) return;
  out += ",\"";
  out += name;
  out += "\":[";
  bool first = true;
  for (const auto& item : list) {
    if (!first) out += ',';
    first = false;
    entry(item);
  }
  out += ']';
}

}  // namespace

// Key, id, name, parent, kind and active are written for every object; the rest appear only when
// the object has them, so a missing member means it has no such part. Scene and Frame's "added"
// list share this form.
void ViewWriter::Object(const ViewObject& v) {
  std::string& o = out_;
  o += "{\"key\":";
  Str(o, v.key);
  o += ",\"id\":";
  Str(o, v.id);
  o += ",\"name\":";
  Str(o, v.name);
  o += ",\"parent\":";
  Str(o, v.parent);
  o += ",\"kind\":\"";
  o += KindName(v.kind);
  o += "\",\"active\":";
  Bool(o, v.active);
  if (!v.placement.empty()) {
    o += ",\"placement\":";
    Str(o, v.placement);
  }
  if (v.shape.type != ViewShape::None) Shape(o, v.shape);
  if (v.posed) {
    o += ",\"pose\":";
    Nums(o, v.pose);
  }
  if (v.label) {
    o += ",\"label\":";
    Str(o, v.text);
  }
  if (v.button) {
    o += ",\"button\":";
    Bool(o, v.clickable);
  }
  if (v.slider) {
    // Value, least, greatest, then whether it can be moved: the same order as the entries of
    // "sliders" in a frame, after their key.
    o += ",\"slider\":[";
    Num(o, v.range[0]);
    o += ',';
    Num(o, v.range[1]);
    o += ',';
    Num(o, v.range[2]);
    o += ',';
    Bool(o, v.movable);
    o += ']';
  }
  if (v.image) {
    o += ",\"image\":[";
    Str(o, v.sprite);
    o += ',';
    Bool(o, v.picture);
    o += ']';
  }
  if (v.health) {
    o += ",\"health\":";
    Nums(o, v.hp);
  }
  o += '}';
}

// Gives a shot the same members as an object, with an empty id and parent, so it can stand in the
// same lists. Its shape is derived from the kind alone.
void ViewWriter::Shot(const ViewShot& s) {
  std::string& o = out_;
  o += "{\"key\":";
  Str(o, s.key);
  o += ",\"id\":\"\",\"name\":\"";
  o += s.kind == ViewKind::Arrow ? "arrow" : "thrown body";
  o += "\",\"parent\":\"\",\"kind\":\"";
  o += KindName(s.kind);
  o += "\",\"active\":true";
  Shape(o, ShotShape(s.kind));
  o += ",\"pose\":";
  Nums(o, s.pose);
  o += '}';
}

const std::string& ViewWriter::Scene(const ViewState& view) {
  Head(out_, "scene");
  out_ += ",\"frame\":";
  Int(out_, view.Frame());
  out_ += ",\"scene\":{\"index\":";
  Int(out_, view.SceneIndex());
  out_ += ",\"name\":";
  Str(out_, view.SceneName());
  out_ += "},\"advert\":\"";
  // Written without escaping, which holds only while Advert() returns its fixed words:
  // "interstitial", "rewarded" or nothing.
  out_ += view.Advert();
  out_ += "\",\"status\":";
  Str(out_, view.Status());
  out_ += ",\"objects\":[";
  // One flag serves both loops, so the comma between the last object and the first shot is right
  // even when there are no objects.
  bool first = true;
  for (const ViewObject& v : view.Objects()) {
    // An entry whose object has gone stays in the table until the next refresh; it is left out
    // here.
    if (!v.object) continue;
    if (!first) out_ += ',';
    first = false;
    Object(v);
  }
  for (const ViewShot& shot : view.Shots()) {
    if (!first) out_ += ',';
    first = false;
    Shot(shot);
  }
  out_ += "]}";
  return out_;
}

// The changes hold indices into the view's objects and shots, so they must come from the latest
// Collect on this same view; after another one the indices may point at other entries.
const std::string& ViewWriter::Frame(const ViewState& view, const ViewChanges& c, std::uint32_t inputSeen,
                                     bool inputCame) {
  // Cleared before the early return, so that "nothing to send" is an empty text and not the
  // previous message.
  out_.clear();
  if (c.Empty() && !inputCame) return out_;
  // A new scene replaces the frame message entirely: the table was rebuilt, and the whole scene
  // already holds the current state.
  if (c.sceneChanged) return Scene(view);
  const auto& objects = view.Objects();
  Head(out_, "frame");
  out_ += ",\"frame\":";
  Int(out_, view.Frame());
  out_ += ",\"input\":";
  Int(out_, inputSeen);
  const auto& shots = view.Shots();
  auto key = [&](std::size_t i) { Str(out_, objects[i].key); };
  // Removed objects are given by key, not index, as their entries are already out of the table.
  // One key can be in both "removed" and "added": gone entries are dropped before new keys are
  // chosen, so a new copy can take a freed key.
  ListOf(out_, "removed", c.removed, [&](const std::string& k) { Str(out_, k); });
  if (!c.added.empty() || !c.shotsAdded.empty()) {
    out_ += ",\"added\":[";
    bool first = true;
    for (std::size_t i : c.added) {
      if (!first) out_ += ',';
      first = false;
      Object(objects[i]);
    }
    for (std::size_t i : c.shotsAdded) {
      if (!first) out_ += ',';
      first = false;
      Shot(shots[i]);
    }
    out_ += ']';
  }
  // A flat entry of eight, the key and then the position and rotation: ["door",1,0,2,0,0,0,1].
  auto pose = [&](const std::string& k, const Pose& p) {
    out_ += '[';
    Str(out_, k);
    for (float f : p) {
      out_ += ',';
      Num(out_, f);
    }
    out_ += ']';
  };
  if (!c.poses.empty() || !c.shotPoses.empty()) {
    out_ += ",\"poses\":[";
    bool first = true;
    for (std::size_t i : c.poses) {
      if (!first) out_ += ',';
      first = false;
      pose(objects[i].key, objects[i].pose);
    }
    for (std::size_t i : c.shotPoses) {
      if (!first) out_ += ',';
      first = false;
      pose(shots[i].key, shots[i].pose);
    }
    out_ += ']';
  }
  ListOf(out_, "shown", c.shown, key);
  ListOf(out_, "hidden", c.hidden, key);
  ListOf(out_, "labels", c.labels, [&](std::size_t i) {
    out_ += '[';
    key(i);
    out_ += ',';
    Str(out_, objects[i].text);
    out_ += ']';
  });
  // The changes call this list controls, but the page sees it as "buttons".
  ListOf(out_, "buttons", c.controls, [&](std::size_t i) {
    out_ += '[';
    key(i);
    out_ += ',';
    Bool(out_, objects[i].clickable);
    out_ += ']';
  });
  ListOf(out_, "sliders", c.sliders, [&](std::size_t i) {
    const ViewObject& v = objects[i];
    out_ += '[';
    key(i);
    for (float f : v.range) {
      out_ += ',';
      Num(out_, f);
    }
    out_ += ',';
    Bool(out_, v.movable);
    out_ += ']';
  });
  ListOf(out_, "images", c.images, [&](std::size_t i) {
    out_ += '[';
    key(i);
    out_ += ',';
    Str(out_, objects[i].sprite);
    out_ += ',';
    Bool(out_, objects[i].picture);
    out_ += ']';
  });
  ListOf(out_, "health", c.health, [&](std::size_t i) {
    out_ += '[';
    key(i);
    out_ += ',';
    Num(out_, objects[i].hp[0]);
    out_ += ',';
    Num(out_, objects[i].hp[1]);
    out_ += ']';
  });
  // Carries its own text beside the index because one object may play several sounds in a frame,
  // each of them an entry, in the order played.
  ListOf(out_, "sounds", c.sounds, [&](const std::pair<std::size_t, std::string>& s) {
    out_ += '[';
    key(s.first);
    out_ += ',';
    Str(out_, s.second);
    out_ += ']';
  });
  ListOf(out_, "pages", c.pages, [&](const std::string& p) { Str(out_, p); });
  // When an advert leaves the screen this sends an empty text, which differs from the member being
  // absent (no change).
  if (c.advertChanged) {
    out_ += ",\"advert\":\"";
    out_ += view.Advert();
    out_ += '"';
  }
  if (c.statusChanged) {
    out_ += ",\"status\":";
    Str(out_, view.Status());
  }
  out_ += '}';
  return out_;
}

// The reason may quote a page's text cut at 40 bytes, perhaps in the middle of a character; Str
// turns the broken end into U+FFFD.
const std::string& ViewWriter::Refused(std::string_view reason) {
  Head(out_, "refused");
  out_ += ",\"reason\":";
  Str(out_, reason);
  out_ += '}';
  return out_;
}

const std::string& ViewWriter::Hello(bool takesInput) {
  Head(out_, "hello");
  out_ += ",\"input\":";
  Bool(out_, takesInput);
  out_ += ",\"maxMessage\":";
  Int(out_, static_cast<std::int64_t>(kMaxPageMessage));
  out_ += '}';
  return out_;
}

namespace {

// Deeper than this, a message is no page's: refused before it is parsed.
constexpr int kMaxDepth = 4;

// A single pass with no recursion, so the nesting is bounded before the parser sees it. An input
// message needs only depth 2, its object and a list inside; [[[[[ is refused at the fifth bracket.
hm::Status TooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string; brackets inside a string
      // are not counted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return hm::Status::Fail("nested deeper than " + std::to_string(kMaxDepth));
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return {};
}

using Json = nlohmann::json;

// Takes whole numbers as well as fractions. The clamp comes before the cast because a double can
// be beyond a float's range: 1e300 is read as 1e30.
bool Finite(const Json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  if (!std::isfinite(d)) return false;
  out = static_cast<float>(std::clamp(d, -1e30, 1e30));
  return true;
}

// A pair of finite numbers, each held within -limit..limit.
hm::Status Pair(const Json& j, const char* what, float limit, float& a, float& b) {
  if (!j.is_array() || j.size() != 2 || !Finite(j[0], a) || !Finite(j[1], b))
    return hm::Status::Fail(std::string("\"") + what + "\" is not a pair of numbers");
  // Too large a value is held at the limit, not refused: a move of [3, -0.5] is taken as 1 and
  // -0.5.
  a = std::clamp(a, -limit, limit);
  b = std::clamp(b, -limit, limit);
  return {};
}

// Checks the form alone; whether an object has this key is not looked up here.
hm::Status Key(const Json& m, std::string& key) {
  const auto it = m.find("key");
  if (it == m.end() || !it->is_string()) return hm::Status::Fail("\"key\" is missing or not a text");
  key = it->get<std::string>();
  if (key.empty() || key.size() > kMaxPageKey)
    return hm::Status::Fail("\"key\" is empty or longer than " + std::to_string(kMaxPageKey) + " bytes");
  return {};
}

// Reads into `m`, which is whole only when it is ok.
hm::Status ReadInto(std::string_view text, PageMessage& m) {
  // Starts from the defaults, so fields the page leaves out read as zero, false or empty and not
  // as left over from an earlier message.
  m = PageMessage{};
  if (text.size() > kMaxPageMessage)
    return hm::Status::Fail("longer than " + std::to_string(kMaxPageMessage) + " bytes");
  if (hm::Status s = TooDeep(text); !s) return s;
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested on
  // the next line.
  const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return hm::Status::Fail("not JSON");
  if (!j.is_object()) return hm::Status::Fail("not a JSON object");
  const auto v = j.find("v");
  // Must be a whole number: 2 is taken, while 2.0 and "2" are refused.
  if (v == j.end() || !v->is_number_integer() || v->get<std::int64_t>() != kViewProtocolVersion)
    return hm::Status::Fail("\"v\" is not " + std::to_string(kViewProtocolVersion) + ", the protocol this game speaks");
  const auto t = j.find("type");
  if (t == j.end() || !t->is_string()) return hm::Status::Fail("\"type\" is missing or not a text");
  const std::string& type = t->get_ref<const std::string&>();
  // Refuses a message with a field its type does not have, so a misspelt name is reported to the
  // page and not passed over. A click with a "value" is refused, for example.
  auto allowOnly = [&](std::initializer_list<const char*> names) -> hm::Status {
    for (const auto& [name, value] : j.items()) {
      bool known = name == "v" || name == "type";
      for (const char* n : names) known = known || name == n;
      if (!known) return hm::Status::Fail("\"" + name.substr(0, 40) + "\" is not a field of a " + type + " message");
    }
    return {};
  };
  if (type == "input") {
    m.type = PageMessage::Type::Input;
    if (hm::Status s = allowOnly({"seq", "move", "look", "press"}); !s) return s;
    if (const auto s = j.find("seq"); s != j.end()) {
      // The parser marks whole numbers without a minus as unsigned, so -1 and 1.5 fail here; the
      // range check keeps the cast below from wrapping, with 4294967295 the largest count taken.
      if (!s->is_number_unsigned() || s->get<std::uint64_t>() > UINT32_MAX)
        return hm::Status::Fail("\"seq\" is not a count");
      m.seq = static_cast<std::uint32_t>(s->get<std::uint64_t>());
    }
    if (const auto mv = j.find("move"); mv != j.end()) {
      if (hm::Status s = Pair(*mv, "move", 1, m.moveX, m.moveY); !s) return s;
      // Set only once the pair has been read, so that a stick let go, [0, 0], can be told from a
      // message that says nothing of the stick.
      m.move = true;
    }
    if (const auto lk = j.find("look"); lk != j.end())
      if (hm::Status s = Pair(*lk, "look", kMaxLookStep, m.lookYaw, m.lookPitch); !s) return s;
    if (const auto p = j.find("press"); p != j.end()) {
      if (!p->is_array() || p->size() > 3) return hm::Status::Fail("\"press\" is not a list of at most 3 buttons");
      for (const Json& b : *p) {
        // An entry that is not a text becomes an empty name, which matches no button and is
        // refused below. A button named twice counts once.
        const std::string name = b.is_string() ? b.get<std::string>() : std::string();
        if (name == "jump") m.jump = true;
        else if (name == "attack") m.attack = true;
        else if (name == "throw") m.throwing = true;
        else return hm::Status::Fail("\"press\" names a button other than jump, attack and throw");
      }
    }
    return {};
  }
  if (type == "click") {
    m.type = PageMessage::Type::Click;
    if (hm::Status s = allowOnly({"key"}); !s) return s;
    return Key(j, m.key);
  }
  if (type == "slide") {
    m.type = PageMessage::Type::Slide;
    if (hm::Status s = allowOnly({"key", "value"}); !s) return s;
    if (hm::Status s = Key(j, m.key); !s) return s;
    const auto val = j.find("value");
    // The value is only checked to be a number, not held within the slider's own range, which is
    // not known here.
    if (val == j.end() || !Finite(*val, m.value))
      return hm::Status::Fail("\"value\" is missing or not a finite number");
    return {};
  }
  if (type == "advert") {
    m.type = PageMessage::Type::Advert;
    if (hm::Status s = allowOnly({"action"}); !s) return s;
    const auto a = j.find("action");
    if (a == j.end() || !a->is_string()) return hm::Status::Fail("\"action\" is missing or not a text");
    m.action = a->get<std::string>();
    if (m.action != "close" && m.action != "complete" && m.action != "leave")
      return hm::Status::Fail("\"action\" is not close, complete or leave");
    return {};
  }
  return hm::Status::Fail("no message of type \"" + type.substr(0, 40) + "\"");
}

}  // namespace

// On failure the partly filled message is dropped and only the reason is returned, so a caller
// never sees half-read fields.
hm::Result<PageMessage> ReadPageMessage(std::string_view text) {
  PageMessage m;
  if (hm::Status read = ReadInto(text, m); !read) return read;
  return m;
}

}  // namespace hollowmere
