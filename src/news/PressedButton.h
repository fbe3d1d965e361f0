#pragma once
// Which button was pressed: the UI element the scene reports as selected (pressing a
// button selects it). Menu, sub-menu and article buttons are told apart by their names.
#include <cstdint>
#include <string>

namespace velmora {

class Component;

// The selected element's name; an Error when nothing is selected.
const std::string& pressedButtonName(const Component& from);
// The name read as a base-10 signed 32-bit number; 0 when it is no such number.
std::int32_t pressedButtonNumber(const Component& from);

}  // namespace velmora
