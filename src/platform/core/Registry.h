#pragma once
// The component registry: each component type declares its scene-set fields, its
// readable state and its actions once, in a static `describe`:
//
//   static void describe(TypeBuilder<MenuManager>& t) {
//       t.field("PanelFade", &MenuManager::PanelFade)
//        .shows("submenuID", &MenuManager::submenuID)
//        .action("Load_AR", &MenuManager::Load_AR);
//   }
//
// Scene files, the headless runner and the window all go through this one description.
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/Component.h"
#include "platform/core/Error.h"
#include "platform/core/Math.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Texture.h"

namespace velmora {

class Engine;
class ComponentRegistry;

// One action bound to a button or a drag notification: `Type.Action` on an object.
struct Binding {
    std::string label;  // "MenuManager.Define_ButtonPress_Menu"
    std::function<void()> call;
};
struct Bindings {
    std::vector<Binding> list;
    [[nodiscard]] bool empty() const { return list.empty(); }
};
// Calls each binding in order, each as its own callback.
void invoke(Engine& engine, const Bindings& bindings);

// What reading a field's value needs from the scene being built.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    virtual SceneObject& object(std::string_view path) = 0;
    virtual TexturePtr texture(std::string_view assetPath) = 0;
    // An asset's path made absolute; an Error when the file is missing.
    virtual std::string assetPath(std::string_view assetPath) = 0;
    virtual std::string setting(std::string_view key) = 0;
    // `argument`: the binding's "argument", null when it gives none.
    virtual Binding binding(std::string_view objectPath, std::string_view action, const nlohmann::json* argument) = 0;
};

// Reading, printing and following one field type. Specialised in Registry.cpp. A codec may
// also give `schema()`: the JSON Schema of the values it reads, as JSON text.
template <class T, class Enable = void>
struct FieldCodec {
    static T read(const nlohmann::json& value, FieldContext& context);
    static std::string print(const T& value);
    static std::string schema();
    static SceneObject* objectAt(const T&, std::size_t) { return nullptr; }
};

// The schema of a codec's values; any value when the codec gives none.
template <class T>
std::string schemaOf() {
    if constexpr (requires { FieldCodec<T>::schema(); }) {
        return FieldCodec<T>::schema();
    } else {
        return "{}";
    }
}
std::string componentReferenceSchema(const std::string& typeName);

// References to components name the object that carries them.
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static T* read(const nlohmann::json& value, FieldContext& context);
    static std::string print(T* value) { return value ? value->object().path() : "none"; }
    static std::string schema() { return componentReferenceSchema(typeName<T>()); }
    static SceneObject* objectAt(T* value, std::size_t index) {
        return index == 0 && value ? &value->object() : nullptr;
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static std::vector<T> read(const nlohmann::json& value, FieldContext& context);
    static std::string print(const std::vector<T>& values) {
        std::string out;
        for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "|" : "") + FieldCodec<T>::print(values[i]);
        return out;
    }
    static std::string schema() { return R"({"type": "array", "items": )" + schemaOf<T>() + "}"; }
    static SceneObject* objectAt(const std::vector<T>& values, std::size_t index) {
        return index < values.size() ? FieldCodec<T>::objectAt(values[index], 0) : nullptr;
    }
};

// An enumeration's values by name, as a type's description declares them (`names<E>`).
using EnumNames = std::vector<std::pair<std::string, int>>;
int readEnum(const nlohmann::json& value, const EnumNames& names, FieldContext& context);
std::string enumSchema(const EnumNames& names);

// Scenes write an enumeration by name, or by number as older files do; it prints as its
// number.
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static E read(const nlohmann::json& value, FieldContext& context, const EnumNames& names = {}) {
        return static_cast<E>(readEnum(value, names, context));
    }
    static std::string print(E value) { return std::to_string(static_cast<int>(value)); }
    static SceneObject* objectAt(E, std::size_t) { return nullptr; }
};

template <>
struct FieldCodec<SceneObject*> {
    static SceneObject* read(const nlohmann::json& value, FieldContext& context);
    static std::string print(const SceneObject* value) { return value ? value->path() : "none"; }
    static std::string schema();
    static SceneObject* objectAt(SceneObject* value, std::size_t index) { return index == 0 ? value : nullptr; }
};

// The value types scenes write; defined in Registry.cpp.
#define VELMORA_FIELD_CODEC(T)                                                        \
    template <>                                                                       \
    T FieldCodec<T>::read(const nlohmann::json& value, FieldContext& context);        \
    template <>                                                                       \
    std::string FieldCodec<T>::print(const T& value);                                 \
    template <>                                                                       \
    std::string FieldCodec<T>::schema();
VELMORA_FIELD_CODEC(bool)
VELMORA_FIELD_CODEC(int)
VELMORA_FIELD_CODEC(float)
VELMORA_FIELD_CODEC(double)
VELMORA_FIELD_CODEC(std::string)
VELMORA_FIELD_CODEC(Vec2)
VELMORA_FIELD_CODEC(Vec3)
VELMORA_FIELD_CODEC(Color)
VELMORA_FIELD_CODEC(Color32)
VELMORA_FIELD_CODEC(TexturePtr)
VELMORA_FIELD_CODEC(Bindings)
#undef VELMORA_FIELD_CODEC

// Helpers for the component-reference codec, kept out of line.
SceneObject& readObjectReference(const nlohmann::json& value, FieldContext& context);
std::vector<const nlohmann::json*> readArray(const nlohmann::json& value);

template <class T>
T* FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>>::read(const nlohmann::json& value,
                                                                          FieldContext& context) {
    SceneObject& object = readObjectReference(value, context);
    if (T* component = object.get<T>()) return component;
    throw Error(object.path() + " has no " + typeName<T>());
}

template <class T>
std::vector<T> FieldCodec<std::vector<T>>::read(const nlohmann::json& value, FieldContext& context) {
    std::vector<T> out;
    for (const nlohmann::json* entry : readArray(value)) out.push_back(FieldCodec<T>::read(*entry, context));
    return out;
}

struct FieldInfo {
    std::string name;
    bool sceneSet = true;
    std::string schema;  // JSON Schema of the values scenes may write
    EnumNames names;     // for an enumeration
    std::function<void(Component&, const nlohmann::json&, FieldContext&)> read;
    std::function<std::string(const Component&)> print;
    std::function<SceneObject*(const Component&, std::size_t)> objectAt;
};

// What a bound action is called with, as it declares: nothing, a whole number or a text.
struct ActionArgument {
    int number = 0;
    std::string text;
};
struct ActionInfo {
    enum class Takes { Nothing, Number, Text };
    std::string name;
    Takes takes = Takes::Nothing;
    std::function<void(Component&, const ActionArgument&)> call;
};

struct ComponentType {
    std::string name;
    std::function<Component&(SceneObject&)> create;
    std::function<bool(const Component&)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<ActionInfo> actions;
    std::map<std::type_index, EnumNames> enumNames;

    [[nodiscard]] const FieldInfo* field(std::string_view fieldName) const;
    [[nodiscard]] const ActionInfo* action(std::string_view actionName) const;
};

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& type) : type_(type) {}

    // A member of T or of one of its bases.
    template <class M, class Owner>
        requires std::is_base_of_v<Owner, T>
    TypeBuilder& field(std::string name, M Owner::*member) {
        add(std::move(name), member, true);
        return *this;
    }
    // State the component keeps for itself: printed by the runner, never set by scenes.
    template <class M, class Owner>
        requires std::is_base_of_v<Owner, T>
    TypeBuilder& shows(std::string name, M Owner::*member) {
        add(std::move(name), member, false);
        return *this;
    }
    // The names scenes use for an enumeration's values; declare them ahead of its fields.
    template <class E>
        requires std::is_enum_v<E>
    TypeBuilder& names(std::initializer_list<std::pair<const char*, E>> values) {
        EnumNames& list = type_.enumNames[std::type_index(typeid(E))];
        for (const auto& [name, value] : values) list.emplace_back(name, static_cast<int>(value));
        return *this;
    }
    TypeBuilder& action(std::string name, void (T::*method)()) {
        type_.actions.push_back({std::move(name), ActionInfo::Takes::Nothing,
                                 [method](Component& c, const ActionArgument&) { (static_cast<T&>(c).*method)(); }});
        return *this;
    }
    TypeBuilder& action(std::string name, void (T::*method)(int)) {
        type_.actions.push_back(
            {std::move(name), ActionInfo::Takes::Number,
             [method](Component& c, const ActionArgument& a) { (static_cast<T&>(c).*method)(a.number); }});
        return *this;
    }
    TypeBuilder& action(std::string name, void (T::*method)(const std::string&)) {
        type_.actions.push_back(
            {std::move(name), ActionInfo::Takes::Text,
             [method](Component& c, const ActionArgument& a) { (static_cast<T&>(c).*method)(a.text); }});
        return *this;
    }
    // An action of no argument that calls `call` on the component: one row of a table of
    // named actions over the same code.
    TypeBuilder& action(std::string name, std::function<void(T&)> call) {
        type_.actions.push_back(
            {std::move(name), ActionInfo::Takes::Nothing,
             [call = std::move(call)](Component& c, const ActionArgument&) { call(static_cast<T&>(c)); }});
        return *this;
    }

private:
    template <class M, class Owner>
    void add(std::string name, M Owner::*member, bool sceneSet) {
        FieldInfo info;
        info.name = std::move(name);
        info.sceneSet = sceneSet;
        if constexpr (std::is_enum_v<M>) {
            if (auto named = type_.enumNames.find(std::type_index(typeid(M))); named != type_.enumNames.end()) {
                info.names = named->second;
            }
            info.schema = enumSchema(info.names);
            info.read = [member, names = info.names](Component& c, const nlohmann::json& value, FieldContext& context) {
                static_cast<T&>(c).*member = FieldCodec<M>::read(value, context, names);
            };
        } else {
            info.schema = schemaOf<M>();
            info.read = [member](Component& c, const nlohmann::json& value, FieldContext& context) {
                static_cast<T&>(c).*member = FieldCodec<M>::read(value, context);
            };
        }
        info.print = [member](const Component& c) { return FieldCodec<M>::print(static_cast<const T&>(c).*member); };
        info.objectAt = [member](const Component& c, std::size_t index) {
            return FieldCodec<M>::objectAt(static_cast<const T&>(c).*member, index);
        };
        type_.fields.push_back(std::move(info));
    }
    ComponentType& type_;
};

class ComponentRegistry {
public:
    // T needs a default constructor and may declare `static void describe(TypeBuilder<T>&)`.
    template <class T>
    void add() {
        auto type = std::make_unique<ComponentType>();
        type->name = typeName<T>();
        const std::string* name = &type->name;
        type->create = [name](SceneObject& object) -> Component& {
            auto component = std::make_unique<T>();
            T& created = *component;
            object.attach(std::move(component), *name);
            return created;
        };
        type->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        if constexpr (requires(TypeBuilder<T>& b) { T::describe(b); }) {
            TypeBuilder<T> builder(*type);
            T::describe(builder);
        }
        types_.push_back(std::move(type));
    }

    [[nodiscard]] const ComponentType* find(std::string_view name) const;
    // The registered type of a component (its most derived registered kind).
    [[nodiscard]] const ComponentType* typeOf(const Component& component) const;
    [[nodiscard]] const std::vector<std::unique_ptr<ComponentType>>& types() const { return types_; }

private:
    std::vector<std::unique_ptr<ComponentType>> types_;
};

}  // namespace velmora
