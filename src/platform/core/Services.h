#pragma once
// The platform services a host hands to the engine (web, URL opener, reachability, mail,
// statistics, settings, ...), looked up by type. App components reach the platform only
// through the interfaces registered here, never through a backend.
#include <string>
#include <typeindex>
#include <unordered_map>

#include "platform/core/Error.h"
#include "platform/core/TypeName.h"

namespace velmora {

class Services {
public:
    template <class T>
    void provide(T& service) {
        map_[std::type_index(typeid(T))] = &service;
    }
    template <class T>
    [[nodiscard]] T* find() const {
        auto it = map_.find(std::type_index(typeid(T)));
        return it == map_.end() ? nullptr : static_cast<T*>(it->second);
    }
    template <class T>
    [[nodiscard]] T& get() const {
        if (T* service = find<T>()) return *service;
        throw Error("no " + typeName<T>() + " service is available");
    }

private:
    std::unordered_map<std::type_index, void*> map_;
};

}  // namespace velmora
