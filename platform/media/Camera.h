// The engine's camera: which layers it draws. Headless it draws nothing, but the mask
// is kept for what a player would see. Lives with its object.
#pragma once

#include <string>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Assets.h"

namespace hm {

class Camera : public Component {
 public:
  LayerMask drawnLayers{0xFFFFFFFFu};  // every layer unless the scene says otherwise

  bool Draws(int layer) const { return drawnLayers.Has(layer); }
  // "draws layers 0 1 2 4"
  std::string Describe() const override {
    std::string d = "draws layers";
    for (int layer = 0; layer < 32; ++layer)
      if (drawnLayers.Has(layer)) d += " " + std::to_string(layer);
    return d;
  }
};

BOOST_DESCRIBE_STRUCT(Camera, (), (drawnLayers))
HM_COMPONENT(Camera);

}  // namespace hm
