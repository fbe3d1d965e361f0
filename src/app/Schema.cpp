/*
 * Builds the JSON Schema of scene files as one JSON value and returns it as indented text. The
 * registry supplies the component part, one strict object for each registered type, while the
 * shapes of objects, includes and instances are written out here. Those shapes sit under $defs and
 * refer to each other by name, because an object's children are entries and an entry may again be
 * an object.
 */
#include "app/Schema.h"

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

using nlohmann::json;

json ref(const std::string& name) { return {{"$ref", "#/$defs/" + name}}; }

// Closes the object to unknown keys, so a misspelt "postion" is reported. A property missing from
// required may be left out.
json strictObject(json properties, json required) {
    return {{"type", "object"},
            {"properties", std::move(properties)},
            {"required", std::move(required)},
            {"additionalProperties", false}};
}

// A component's entry: its type, "enabled" and its scene-set fields.
json fieldsOf(const ComponentType& type) {
    // Only the fields: componentEntry adds "type" and "enabled", and an object's "rect" uses the
    // fields bare.
    json properties = json::object();
    for (const FieldInfo& field : type.fields) {
        if (field.sceneSet) properties[field.name] = json::parse(field.schema);
    }
    return properties;
}

json componentEntry(const ComponentType& type) {
    json properties = fieldsOf(type);
    // Set after the fields, so these two keys win over a field of the same name.
    properties["type"] = {{"const", type.name}};
    properties["enabled"] = {{"type", "boolean"}};
    return strictObject(std::move(properties), {"type"});
}

}  // namespace

std::string sceneSchema(const ComponentRegistry& registry) {
    json components = json::array();
    for (const auto& type : registry.types()) components.push_back(componentEntry(*type));
    const ComponentType* rect = registry.find("RectTransform");
    const json vec3 = json::parse(FieldCodec<Vec3>::schema());
    const json entries = {{"type", "array"}, {"items", ref("entry")}};

    json defs;
    defs["setting"] = strictObject({{"setting", {{"type", "string"}}}}, {"setting"});
    defs["format"] = strictObject({{"format", {{"type", "string"}}}}, {"format"});
    // The action pattern wants exactly one dot between two words: "Door.open" fits, "open" and
    // "a.b.c" do not.
    defs["binding"] = strictObject({{"object", {{"type", "string"}}},
                                    {"action", {{"type", "string"}, {"pattern", "^[A-Za-z0-9_]+\\.[A-Za-z0-9_]+$"}}},
                                    {"argument", {{"type", json::array({"integer", "string"})}}}},
                                   {"object", "action"});
    defs["component"] = {{"anyOf", components}};
    // A name holds no slash because slashes separate the steps of a path in an instance's "set".
    // With no RectTransform registered, "rect" becomes an empty schema, which accepts any value.
    defs["object"] = strictObject({{"name", {{"type", "string"}, {"minLength", 1}, {"pattern", "^[^/]+$"}}},
                                   {"active", {{"type", "boolean"}}},
                                   {"position", vec3},
                                   {"rotation", vec3},
                                   {"scale", vec3},
                                   {"rect", rect ? strictObject(fieldsOf(*rect), json::array()) : json::object()},
                                   {"components", {{"type", "array"}, {"items", ref("component")}}},
                                   {"children", entries}},
                                  {"name"});
    defs["include"] = strictObject({{"include", {{"type", "string"}}}}, {"include"});
    defs["instance"] = strictObject(
        {{"instance", {{"type", "string"}, {"description", "template file, relative to this file"}}},
         {"set", {{"type", "object"}, {"description", "values by path from the template's object: \"Path/Type.field\""}}},
         {"add", {{"type", "object"}, {"additionalProperties", entries}}}},
        {"instance"});
    defs["entry"] = {{"anyOf", {ref("object"), ref("include"), ref("instance")}}};

    // The three shapes are strict, so a file with both "template" and "objects" matches none of
    // them.
    const json schema = {
        {"$schema", "https://json-schema.org/draft/2020-12/schema"},
        {"title", "Velmora scene file"},
        {"description", "A scene, a fragment that scenes include, or a template that they instantiate"},
        {"anyOf",
         {strictObject({{"scene", {{"type", "string"}}}, {"objects", entries}}, {"scene", "objects"}),
          strictObject({{"objects", entries}}, {"objects"}), strictObject({{"template", ref("object")}}, {"template"})}},
        {"$defs", defs}};
    return schema.dump(2) + "\n";
}

}  // namespace velmora
