// The platform's own component types (labels, controls, audio, animator, trigger
// volumes, the kits' components), registered under the names scene files use: every
// type a header of media/, physics/ or kits/ marks with HM_COMPONENT. The build makes
// its definition from the headers (app/notes/header_notes.cpp), one registration
// source per header, so that changing a header rebuilds its own registration alone.
// Called once by whoever builds the registry: the app, a tool, a test.
#pragma once

namespace hm {

class ComponentRegistry;

void RegisterPlatformComponents(ComponentRegistry& registry);

}  // namespace hm
