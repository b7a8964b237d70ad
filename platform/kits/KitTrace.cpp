/*
 * Stores each trace line as "[kit] text", then passes it to the sink when one is set, so the sink
 * already finds it in Lines().
 */
#include "kits/KitTrace.h"

#include "core/Engine.h"

namespace hm {

KitTrace& KitTrace::Of(Engine& engine) { return engine.Scoped<KitTrace>(); }

void KitTrace::Write(std::string_view kit, std::string_view text) {
  std::string line = "[" + std::string(kit) + "] " + std::string(text);
  lines_.push_back(line);
  if (sink) sink(line);
}

void TraceKit(Engine& engine, std::string_view kit, std::string_view text) { KitTrace::Of(engine).Write(kit, text); }

}  // namespace hm
