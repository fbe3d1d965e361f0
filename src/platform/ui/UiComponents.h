#pragma once
#include "platform/core/Registry.h"

namespace velmora {
// Registers RectTransform, Canvas, Text, InputField, RawImage, Button and ScrollRect.
void registerUiComponents(ComponentRegistry& registry);
}  // namespace velmora
