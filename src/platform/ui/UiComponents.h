#pragma once
#include "platform/core/Registry.h"

namespace velmora {
// Registers the widgets (RectTransform, Canvas, Text, InputField, RawImage, RoundedCorners,
// ArView, Button, ScrollRect) and the small helpers the scenes put on them.
void registerUiComponents(ComponentRegistry& registry);
}  // namespace velmora
