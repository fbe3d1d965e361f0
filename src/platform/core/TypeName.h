#pragma once
// A class's own name without its namespace: the name scenes and error lines use.
#include <string>
#include <typeinfo>

namespace velmora {

std::string demangledName(const std::type_info& type);

template <class T>
std::string typeName() {
    return demangledName(typeid(T));
}

}  // namespace velmora
