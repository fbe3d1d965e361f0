#pragma once
// A component without fields or operations of its own; nothing looks it up.
#include "platform/core/Component.h"

namespace velmora {

class ContentStreamer : public Component {};

}  // namespace velmora
