/*
 * Turns the JSON of scene files into typed field values, prints such values as short text, and
 * finds registered types, fields and actions by name. The readers check the JSON's shape before
 * converting it and throw an Error quoting what they found; objects, pictures, settings and
 * bindings come from the FieldContext. Printed text is for reading, not for loading back, since
 * numbers are rounded. The schema texts describe the same shapes as the readers, so a change to
 * one needs the matching change to the other.
 */
#include "platform/core/Registry.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"

namespace velmora {

using nlohmann::json;

void invoke(Engine& engine, const Bindings& bindings) {
    // A binding may replace the scene (and with it this list): call from a copy.
    const std::vector<Binding> calls = bindings.list;
    // The reference b points into the copy, so the label and the function being run stay alive
    // even if the original list is destroyed during the call.
    for (const Binding& b : calls) engine.guard(b.label, b.call);
}

namespace {

std::string describe(const json& value) {
    std::string text = value.dump();
    // A long value is cut to 57 bytes and three dots, 60 in all, which keeps a large array or
    // object from filling the message.
    return text.size() > 60 ? text.substr(0, 57) + "..." : text;
}

// Being noreturn, it lets a reader call it as a plain statement and treat the value as well-formed
// on the next line.
[[noreturn]] void wrongType(const json& value, const char* expected) {
    throw Error("expected " + std::string(expected) + ", found " + describe(value));
}

std::string formatFloat(double value) {
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 0.1f, which widens to
    // 0.10000000149, prints as 0.1, and 1234567 as 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string format3(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

std::vector<float> readFloats(const json& value, std::size_t minCount, std::size_t maxCount, const char* expected) {
    // Both bounds are inclusive. Callers index the result without a further test, so minCount must
    // cover each element they read unconditionally.
    if (!value.is_array() || value.size() < minCount || value.size() > maxCount) wrongType(value, expected);
    std::vector<float> out;
    for (const json& v : value) {
        if (!v.is_number()) wrongType(value, expected);
        out.push_back(v.get<float>());
    }
    return out;
}

}  // namespace

std::vector<const json*> readArray(const json& value) {
    // Needed because iterating a json number or text yields that value itself once, so a bare 5
    // would pass for a list of one.
    if (!value.is_array()) wrongType(value, "an array");
    std::vector<const json*> out;
    // These pointers lead into `value` and own nothing: use them only while it lives and is
    // unchanged.
    for (const json& v : value) out.push_back(&v);
    return out;
}

SceneObject& readObjectReference(const json& value, FieldContext& context) {
    // Null is refused here. The SceneObject* codec handles it beforehand, while the component
    // codec does not, so a component reference must name an object.
    if (!value.is_string()) wrongType(value, "an object path");
    return context.object(value.get<std::string>());
}

std::string componentReferenceSchema(const std::string& typeName) {
    return json{{"type", "string"}, {"description", "path of an object with a " + typeName}}.dump();
}

int readEnum(const json& value, const EnumNames& names, FieldContext& context) {
    // An enumeration declared without names has nothing to check against, so any number the int
    // codec reads is accepted.
    if (names.empty()) return FieldCodec<int>::read(value, context);
    std::string known;
    if (value.is_string()) {
        for (const auto& [name, number] : names) {
            // Names match exactly, case included. `known` collects the names passed over, so it is
            // complete by the time the loop ends without a match.
            if (name == value.get<std::string>()) return number;
            known += (known.empty() ? "" : ", ") + name;
        }
        throw Error("unknown name " + describe(value) + " (one of " + known + ")");
    }
    // A number must be one of the names' own: anything else would reach a switch unhandled.
    const int given = FieldCodec<int>::read(value, context);
    for (const auto& [name, number] : names) {
        if (number == given) return number;
        known += (known.empty() ? "" : ", ") + name + " = " + std::to_string(number);
    }
    throw Error(std::to_string(given) + " names no value (one of " + known + ")");
}

std::string enumSchema(const EnumNames& names) {
    if (names.empty()) return FieldCodec<int>::schema();
    json list = json::array();
    json numbers = json::array();
    for (const auto& [name, number] : names) {
        list.push_back(name);
        numbers.push_back(number);
    }
    // The braces build an object whose anyOf is an array of two objects, one listing the names and
    // one the numbers, matching the two spellings readEnum takes.
    return json{{"anyOf", {{{"enum", list}}, {{"enum", numbers}}}}}.dump();
}

std::string FieldCodec<SceneObject*>::schema() {
    return R"({"type": ["string", "null"], "description": "path of an object from a root"})";
}

SceneObject* FieldCodec<SceneObject*>::read(const json& value, FieldContext& context) {
    if (value.is_null()) return nullptr;
    return &readObjectReference(value, context);
}

template <>
bool FieldCodec<bool>::read(const json& value, FieldContext&) {
    if (!value.is_boolean()) wrongType(value, "true or false");
    return value.get<bool>();
}
template <>
std::string FieldCodec<bool>::print(const bool& value) {
    return value ? "true" : "false";
}

template <>
int FieldCodec<int>::read(const json& value, FieldContext&) {
    // 3.0 is refused as well as 3.5, since the parser stores a number with a fraction part as
    // floating point.
    if (!value.is_number_integer()) wrongType(value, "a whole number");
    // Read wide first so that 3000000000 fails the range test instead of being narrowed to some
    // other int.
    const auto wide = value.get<long long>();
    if (wide < INT32_MIN || wide > INT32_MAX) wrongType(value, "a 32-bit whole number");
    return static_cast<int>(wide);
}
template <>
std::string FieldCodec<int>::print(const int& value) {
    return std::to_string(value);
}

template <>
float FieldCodec<float>::read(const json& value, FieldContext&) {
    if (!value.is_number()) wrongType(value, "a number");
    return value.get<float>();
}
template <>
std::string FieldCodec<float>::print(const float& value) {
    return formatFloat(value);
}

template <>
double FieldCodec<double>::read(const json& value, FieldContext&) {
    if (!value.is_number()) wrongType(value, "a number");
    return value.get<double>();
}
template <>
std::string FieldCodec<double>::print(const double& value) {
    return formatFloat(value);
}

namespace {

// "Telephone: {agency.telephone_shown}": each {KEY} replaced by that setting's value.
std::string fillIn(const std::string& format, FieldContext& context) {
    std::string out;
    std::size_t at = 0;
    while (at < format.size()) {
        const auto open = format.find('{', at);
        // With no brace left, `open` is npos and the count is huge; substr stops at the end of the
        // text, so the whole tail is copied before the loop breaks.
        out += format.substr(at, open - at);
        if (open == std::string::npos) break;
        const auto close = format.find('}', open);
        if (close == std::string::npos) throw Error("format \"" + format + "\" has a '{' without its '}'");
        // For "Call {a.b}!" the key is "a.b" and `at` moves to the "!". The inserted value is not
        // scanned again, so braces inside it stay as they are.
        out += context.setting(format.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return out;
}

}  // namespace

template <>
std::string FieldCodec<std::string>::read(const json& value, FieldContext& context) {
    // {"setting": "news.text_url"} takes the value from the app's settings (or the agency's
    // content); {"format": "Call {agency.telephone_shown}"} fills settings into a text.
    if (value.is_object() && value.size() == 1 && value.contains("setting") && value["setting"].is_string()) {
        return context.setting(value["setting"].get<std::string>());
    }
    if (value.is_object() && value.size() == 1 && value.contains("format") && value["format"].is_string()) {
        return fillIn(value["format"].get<std::string>(), context);
    }
    // An object also ends here when it has a second key beside "setting" or "format", or when that
    // key's value is not a text.
    if (!value.is_string()) wrongType(value, "a text");
    return value.get<std::string>();
}
template <>
std::string FieldCodec<std::string>::print(const std::string& value) {
    return value;
}

template <>
Vec2 FieldCodec<Vec2>::read(const json& value, FieldContext&) {
    const auto f = readFloats(value, 2, 2, "[x, y]");
    return {f[0], f[1]};
}
template <>
std::string FieldCodec<Vec2>::print(const Vec2& v) {
    return format3(v.x) + "," + format3(v.y);
}

template <>
Vec3 FieldCodec<Vec3>::read(const json& value, FieldContext&) {
    const auto f = readFloats(value, 3, 3, "[x, y, z]");
    return {f[0], f[1], f[2]};
}
template <>
std::string FieldCodec<Vec3>::print(const Vec3& v) {
    return format3(v.x) + "," + format3(v.y) + "," + format3(v.z);
}

template <>
Color FieldCodec<Color>::read(const json& value, FieldContext&) {
    const auto f = readFloats(value, 3, 4, "[r, g, b] or [r, g, b, a] with channels 0 to 1");
    // readFloats allows three or four channels, so f[3] exists only in the second case; without it
    // the colour is opaque.
    return {f[0], f[1], f[2], f.size() == 4 ? f[3] : 1.0f};
}
template <>
std::string FieldCodec<Color>::print(const Color& c) {
    return format3(c.r) + "," + format3(c.g) + "," + format3(c.b) + "," + format3(c.a);
}

template <>
Color32 FieldCodec<Color32>::read(const json& value, FieldContext&) {
    const char* expected = "[r, g, b, a] with channels 0 to 255";
    if (!value.is_array() || value.size() != 4) wrongType(value, expected);
    std::uint8_t channel[4];
    for (std::size_t i = 0; i < 4; ++i) {
        // Tested before the cast to eight bits, which would turn 256 into 0. Unlike Color, all
        // four channels are required.
        if (!value[i].is_number_integer() || value[i].get<int>() < 0 || value[i].get<int>() > 255) {
            wrongType(value, expected);
        }
        channel[i] = static_cast<std::uint8_t>(value[i].get<int>());
    }
    return {channel[0], channel[1], channel[2], channel[3]};
}
template <>
std::string FieldCodec<Color32>::print(const Color32& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

template <>
TexturePtr FieldCodec<TexturePtr>::read(const json& value, FieldContext& context) {
    // Null is a valid way to write "no picture" and never reaches the context; print shows it as
    // "none".
    if (value.is_null()) return nullptr;
    if (!value.is_string()) wrongType(value, "a picture's file path");
    return context.texture(value.get<std::string>());
}
template <>
std::string FieldCodec<TexturePtr>::print(const TexturePtr& value) {
    return value ? value->name() : "none";
}

// [{"object": "Canvas/Menu", "action": "MenuManager.Load_AR"}, ...]; "argument" (a whole
// number or a text, as the action takes) is optional.
template <>
Bindings FieldCodec<Bindings>::read(const json& value, FieldContext& context) {
    Bindings out;
    for (const json* entry : readArray(value)) {
        const json& b = *entry;
        // The keys are checked before they are indexed, because operator[] on a const json object
        // requires the key to exist.
        if (!b.is_object() || !b.contains("object") || !b.contains("action") || !b["object"].is_string() ||
            !b["action"].is_string()) {
            wrongType(b, R"({"object": PATH, "action": "Type.Action"})");
        }
        // Null means the key is absent. An "argument" written as JSON null still gives a pointer,
        // to a null value.
        const json* argument = b.contains("argument") ? &b["argument"] : nullptr;
        // Entries keep the order of the scene file, and invoke later calls them in that order.
        out.list.push_back(context.binding(b["object"].get<std::string>(), b["action"].get<std::string>(), argument));
    }
    return out;
}
template <>
std::string FieldCodec<Bindings>::print(const Bindings& value) {
    std::string out;
    for (std::size_t i = 0; i < value.list.size(); ++i) out += (i ? "|" : "") + value.list[i].label;
    return out;
}

// The JSON Schema of each value type that scenes write.
#define VELMORA_SCHEMA(T, text)             \
    template <>                             \
    std::string FieldCodec<T>::schema() {   \
        return text;                        \
    }
// The commas in these texts don't split the macro's arguments, since a raw string is one token.
// The "$ref" entries resolve only within a schema that defines those names under "$defs".
VELMORA_SCHEMA(bool, R"({"type": "boolean"})")
VELMORA_SCHEMA(int, R"({"type": "integer"})")
VELMORA_SCHEMA(float, R"({"type": "number"})")
VELMORA_SCHEMA(double, R"({"type": "number"})")
VELMORA_SCHEMA(std::string, R"({"anyOf": [{"type": "string"}, {"$ref": "#/$defs/setting"}, {"$ref": "#/$defs/format"}]})")
VELMORA_SCHEMA(Vec2, R"({"type": "array", "items": {"type": "number"}, "minItems": 2, "maxItems": 2})")
VELMORA_SCHEMA(Vec3, R"({"type": "array", "items": {"type": "number"}, "minItems": 3, "maxItems": 3})")
VELMORA_SCHEMA(Color, R"({"type": "array", "items": {"type": "number"}, "minItems": 3, "maxItems": 4})")
VELMORA_SCHEMA(Color32, R"({"type": "array", "items": {"type": "integer", "minimum": 0, "maximum": 255}, "minItems": 4, "maxItems": 4})")
VELMORA_SCHEMA(TexturePtr, R"({"type": ["string", "null"], "description": "picture file under the data folder"})")
VELMORA_SCHEMA(Bindings, R"({"type": "array", "items": {"$ref": "#/$defs/binding"}})")
#undef VELMORA_SCHEMA

const FieldInfo* ComponentType::field(std::string_view fieldName) const {
    // The first match wins, so of two fields described under one name the later is never found.
    // The pointer leads into the vector and holds until `fields` changes.
    for (const auto& f : fields) {
        if (f.name == fieldName) return &f;
    }
    return nullptr;
}

const ActionInfo* ComponentType::action(std::string_view actionName) const {
    for (const auto& a : actions) {
        if (a.name == actionName) return &a;
    }
    return nullptr;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    // Each type has its own heap allocation, so a returned pointer stays valid when further types
    // are added; null means the name is not registered.
    for (const auto& t : types_) {
        if (t->name == name) return t.get();
    }
    return nullptr;
}

const ComponentType* ComponentRegistry::typeOf(const Component& component) const {
    // Goes by the component's own type name alone and does not try base types, so an unregistered
    // kind gives null.
    return find(component.typeName());
}

}  // namespace velmora
