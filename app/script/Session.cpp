#include "Session.h"

#include "core/SceneObject.h"
#include "core/Text.h"
#include "web/UrlOpener.h"

namespace hollowmere {

Session::Session(hm::Engine& engine, const hm::ComponentRegistry& registry) : engine_(engine), registry_(registry) {}

std::string CheckNames(const Command& c, const hm::ComponentRegistry& registry) {
  if (!c.verb || !c.verb->checkNames) return {};
  return c.verb->checkNames(c, registry);
}

Session::Result Session::Execute(const Command& c) {
  if (!c.verb) {
    Result r;
    r.ok = false;
    r.message = "not a parsed line";
    return r;
  }
  Result r;
  if (std::string e = CheckNames(c, registry_); !e.empty()) {
    r.ok = false;
    r.message = std::move(e);
  } else {
    r = c.verb->run(*this, c);
  }
  r.expectation = c.IsExpectation();
  return r;
}

void Session::MarkTimeAdvance() {
  logMark_ = engine_.GetLog().Lines().size();
  audioMarks_.clear();
  engine_.ForEachObject([&](hm::SceneObject& o) {
    for (const auto& comp : o.Components())
      if (auto* a = dynamic_cast<hm::AudioSource*>(comp.get())) audioMarks_.emplace_back(a, a->History().size());
  });
}

std::size_t Session::AudioMark(const hm::AudioSource& source) const {
  for (const auto& [ref, size] : audioMarks_)
    if (ref.get() == &source) return size;
  return 0;
}

std::string Session::Look() const {
  std::string out;
  if (const hm::Scene* s = engine_.ActiveScene(); s && engine_.ActiveSceneIndex() >= 0)
    out += "scene " + std::to_string(engine_.ActiveSceneIndex()) + " " + hm::QuoteText(s->Name()) + "\n";
  else
    out += "no scene loaded\n";
  engine_.ForEachObject([&](hm::SceneObject& o) {
    if (!o.IsActive()) return;
    int depth = 0;
    for (const hm::SceneObject* p = o.Parent(); p; p = p->Parent()) ++depth;
    std::string line(static_cast<std::size_t>(2 + 2 * depth), ' ');
    line += o.id.empty() ? "(" + o.name + ")" : o.id;
    std::string parts;
    for (const auto& comp : o.Components())
      if (std::string part = comp->Describe(); !part.empty()) parts += (parts.empty() ? ": " : ", ") + part;
    out += line + parts + "\n";
  });
  // Pages are not on screen, but a headless run has no other way to show what the player left for.
  for (const std::string& url : hm::UrlOpener::Of(engine_).Opened()) out += "opened " + hm::QuoteText(url) + "\n";
  return out;
}

}  // namespace hollowmere
