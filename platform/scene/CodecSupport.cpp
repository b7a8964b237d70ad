/*
 * Shared groundwork for the value codecs: checks that collect faults, readers that rely on those
 * checks having passed, and the wording of messages. A check is handed a sink that knows its place
 * inside the value through a chain of parents, and the chain is turned into a pointer and words
 * only when a fault is added. The collected faults can then be joined into a single Status.
 */
#include "scene/CodecSupport.h"

#include <cxxabi.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "core/Engine.h"
#include "core/Log.h"
#include "scene/JsonLines.h"

namespace hm::detail {

// Numbers that fit a float; JSON cannot write NaN or infinities, but 1e300 overflows.
bool FitsFloat(const Json& j) {
  // Tested as a double, since converting a value beyond the float range to float is undefined.
  const double v = j.get<double>();
  return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}

void CheckNumber(const Json& j, const FaultSink& sink, std::string_view what) {
  if (!j.is_number()) sink.Add("expected " + std::string(what) + " (a number), " + Got(j));
  else if (!FitsFloat(j)) sink.Add(j.dump() + " is out of range for a float");
}

// The shape is settled before any indexing. After that the coordinates are checked separately, so
// [1, "a", 1e300] yields two faults, for coordinates 1 and 2.
void CheckVec3(const Json& j, const FaultSink& sink, std::string_view what) {
  if (!j.is_array() || j.size() != 3) {
    sink.Add("expected " + std::string(what) + " [x, y, z], " + Got(j));
    return;
  }
  for (std::size_t i = 0; i < 3; ++i) CheckNumber(j[i], sink.Entry(i, "coordinate"), "a coordinate");
}

// Call only after CheckVec3 found nothing: the indexing here is unchecked.
Vec3 ReadVec3(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

void CheckAsset(const Json& j, const FaultSink& sink, const std::string& kind) {
  if (!j.is_string() && !j.is_null()) sink.Add("expected " + kind + " (its name, or null for none), " + Got(j));
}

bool IsWholeIn(const Json& j, std::int64_t lo, std::int64_t hi) {
  if (!j.is_number_integer()) return false;
  // The parser stores non-negative integers as unsigned, and the largest of them would turn into
  // -1 if read as signed. Testing `hi` first keeps a negative bound from becoming a huge one in
  // the cast.
  if (j.is_number_unsigned()) return hi >= 0 && j.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
  const std::int64_t v = j.get<std::int64_t>();
  return v >= lo && v <= hi;
}

void FaultSink::Spell(std::string& at, std::string& where) const {
  if (!parent_) return;
  // Parents go first, so the outermost step leads. Entry 2 of member "points" gives "/points/2"
  // and "points: entry 2: "; the root sink adds nothing.
  parent_->Spell(at, where);
  if (entry_) {
    at += "/" + std::to_string(index_);
    where += std::string(name_) + " " + std::to_string(index_) + ": ";
  } else {
    at += "/" + PointerToken(name_);
    where += std::string(name_) + ": ";
  }
}

// The suffix extends only the pointer; the words still name the sink's own place.
void FaultSink::AddAt(std::string_view atSuffix, std::string message) const {
  std::string at, where;
  Spell(at, where);
  out_->push_back({at + std::string(atSuffix), where + std::move(message)});
}

std::string Got(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "got null";
    case Json::value_t::boolean:
      return std::string("got ") + (j.get<bool>() ? "true" : "false");
    case Json::value_t::string: {
      std::string s = j.get<std::string>();
      if (s.size() > 40) s = s.substr(0, 40) + "...";
      return "got the text \"" + s + "\"";
    }
    case Json::value_t::array:
      return "got a list";
    case Json::value_t::object:
      return "got an object";
    default:
      return "got " + j.dump();
  }
}

std::string ShortTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  // The demangled buffer comes from malloc and is copied into `name` before being freed; freeing
  // null after a failure is harmless.
  std::free(demangled);
  // Template names stay whole, as cutting "A<b::C>" at its last "::" would leave "C>".
  if (name.find('<') == std::string::npos)
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

std::string Join(const std::vector<ValueFault>& faults) {
  std::string text;
  for (const ValueFault& f : faults) text += (text.empty() ? "" : "; ") + f.message;
  return text;
}

Log* LogOf(const Component& c) { return &c.GetEngine().GetLog(); }

std::string ArgumentCountMessage(std::size_t expected, std::size_t given, const std::vector<ValueKind>& kinds) {
  std::string list;
  for (const ValueKind& k : kinds) list += (list.empty() ? "" : ", ") + k.name;
  std::string text = "takes " + std::to_string(expected) + (expected == 1 ? " argument" : " arguments");
  if (expected) text += " (" + list + ")";
  return text + ", got " + std::to_string(given);
}

Status AllOf(const std::vector<ValueFault>& faults) {
  return faults.empty() ? Status() : Status::Fail(Join(faults));
}

Status CallGuarded(const std::function<void(Component&)>& bound, Component& c) {
  try {
    bound(c);
    return {};
  } catch (const std::exception& e) {
    return Status::Fail(std::string("the operation failed: ") + e.what());
  } catch (...) {
    // A thrown value that is not a std::exception has no text to pass on.
    return Status::Fail("the operation failed");
  }
}


}  // namespace hm::detail
