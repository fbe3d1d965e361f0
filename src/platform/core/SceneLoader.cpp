#include "platform/core/SceneLoader.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace velmora {

using nlohmann::json;

namespace {

// Where a JSON text nests deeper than `limit` arrays and objects, as "line L, column C";
// empty when it does not. A linear scan ahead of parsing, so that nothing later walks a
// tree deeper than the loader allows.
std::string tooLarge() {
    return "the scene with its includes is larger than " + std::to_string(sceneLimits::totalBytes >> 20) + " MB";
}

// A file's text, refused unread when it is larger than `room`.
std::string readFile(const std::string& path, std::uintmax_t room) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in) throw Error("cannot be read");
    if (size > room) throw Error(tooLarge());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string deepNesting(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
        } else if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return "line " + std::to_string(line) + ", column " + std::to_string(i - lineStart + 1);
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return {};
}

// The library's reason without the bytes it last read: those may be anything at all.
std::string plainReason(const std::string& what) {
    std::string reason = what;
    if (auto column = reason.find("column "); column != std::string::npos) {
        if (auto colon = reason.find(": ", column); colon != std::string::npos) reason = reason.substr(colon + 2);
    }
    if (auto lastRead = reason.find("; last read"); lastRead != std::string::npos) reason.resize(lastRead);
    return reason;
}

json parse(const std::string& text, const std::string& label) {
    if (const std::string where = deepNesting(text, sceneLimits::jsonNesting); !where.empty()) {
        throw Error(label + ": nests deeper than " + std::to_string(sceneLimits::jsonNesting) + " levels at " + where);
    }
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        std::size_t line = 1;
        std::size_t column = 1;
        for (std::size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw Error(label + ": syntax error at line " + std::to_string(line) + ", column " + std::to_string(column) +
                    ": " + plainReason(e.what()));
    } catch (const json::out_of_range&) {
        throw Error(label + ": a number is too large");
    } catch (const json::exception& e) {
        throw Error(label + ": " + plainReason(e.what()));
    }
}

class Builder final : public FieldContext {
public:
    Builder(Engine& engine, const SceneSources& sources) : engine_(engine), sources_(sources) {}

    std::unique_ptr<Scene> build(const std::string& text, const std::string& label) {
        count(text.size(), label);
        const json& document = keep(parse(text, label));
        if (!document.is_object() || !document.contains("scene") || !document["scene"].is_string() ||
            !document.contains("objects")) {
            throw Error(label + ": expected {\"scene\": NAME, \"objects\": [...]}");
        }
        auto scene = std::make_unique<Scene>(engine_, document["scene"].get<std::string>());
        scene_ = scene.get();
        buildList(document["objects"], nullptr, label);
        for (const Pending& p : pending_) readFields(p);
        return scene;
    }

    SceneObject& object(std::string_view path) override {
        if (SceneObject* found = scene_->find(path)) return *found;
        throw Error("no object at path \"" + std::string(path) + "\"");
    }
    TexturePtr texture(std::string_view assetPath) override { return sources_.assets.texture(assetPath); }
    std::string assetPath(std::string_view assetPath) override { return sources_.assets.resolve(assetPath); }
    std::string setting(std::string_view key) override {
        if (sources_.settings != nullptr) {
            if (auto value = sources_.settings->lookup(key)) return *value;
        }
        throw Error("no setting " + std::string(key));
    }
    Binding binding(std::string_view objectPath, std::string_view action, std::optional<int> argument) override {
        SceneObject& target = object(objectPath);
        const auto dot = action.find('.');
        if (dot == std::string_view::npos) throw Error("action \"" + std::string(action) + "\" is not Type.Action");
        const std::string typeName(action.substr(0, dot));
        const ComponentType* type = sources_.registry.find(typeName);
        if (type == nullptr) throw Error("unknown component type " + typeName + " in action " + std::string(action));
        const ActionInfo* info = type->action(action.substr(dot + 1));
        if (info == nullptr) throw Error(typeName + " has no action " + std::string(action.substr(dot + 1)));
        if (info->takesArgument != argument.has_value()) {
            throw Error(std::string(action) + (info->takesArgument ? " needs an argument" : " takes no argument"));
        }
        Component* component = nullptr;
        for (const auto& c : target.components()) {
            if (type->isInstance(*c)) component = c.get();
        }
        if (component == nullptr) throw Error(target.path() + " has no " + typeName + " for " + std::string(action));
        const auto& call = info->call;
        const int value = argument.value_or(0);
        return {std::string(action), [component, &call, value] { call(*component, value); }};
    }

private:
    struct Pending {
        Component* component;
        const ComponentType* type;
        const json* entry;
        std::string where;  // "file: object/path: Type"
    };

    // Every file read counts, an include each time it is included: a fan of includes
    // stops here long before it fills the memory.
    void count(std::uintmax_t bytes, const std::string& label) {
        if (bytes > sceneLimits::totalBytes - bytesRead_) throw Error(label + ": " + tooLarge());
        bytesRead_ += bytes;
    }

    const json& keep(json document) {
        documents_.push_back(std::move(document));
        return documents_.back();
    }

    void buildList(const json& list, SceneObject* parent, const std::string& file) {
        if (!list.is_array()) throw Error(file + ": \"objects\" and \"children\" must be arrays");
        for (const json& entry : list) {
            if (entry.is_object() && entry.contains("include")) {
                include(entry, parent, file);
            } else {
                buildObject(entry, parent, file);
            }
        }
    }

    void include(const json& entry, SceneObject* parent, const std::string& file) {
        const std::string where = file + ": " + (parent ? parent->path() + ": " : "");
        if (!entry["include"].is_string() || entry.size() != 1) throw Error(where + "expected {\"include\": FILE}");
        const std::string included = entry["include"].get<std::string>();
        if (++includeDepth_ > sceneLimits::includeDepth) {
            throw Error(where + "include " + included + ": includes nest deeper than " +
                        std::to_string(sceneLimits::includeDepth) + " files");
        }
        const std::string path = (std::filesystem::path(file).parent_path() / included).string();
        std::string text;
        try {
            text = readFile(sources_.assets.resolve(path), sceneLimits::totalBytes - bytesRead_);
        } catch (const Error& e) {
            throw Error(where + "include " + included + ": " + e.what());
        }
        count(text.size(), path);
        const json& document = keep(parse(text, path));
        if (!document.is_object() || !document.contains("objects")) {
            throw Error(path + ": expected {\"objects\": [...]}");
        }
        buildList(document["objects"], parent, path);
        --includeDepth_;
    }

    void buildObject(const json& entry, SceneObject* parent, const std::string& file) {
        const std::string parentPath = parent ? parent->path() + "/" : "";
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            throw Error(file + ": " + parentPath + "(unnamed): every object needs a \"name\"");
        }
        const std::string name = entry["name"].get<std::string>();
        if (name.empty() || name.find('/') != std::string::npos) {
            throw Error(file + ": " + parentPath + name + ": an object name must be non-empty and without '/'");
        }
        if (!namesByParent_[parent].insert(name).second) {
            throw Error(file + ": " + parentPath + name + ": another object of the same parent has this name");
        }
        if (depth_ == sceneLimits::objectDepth) {
            throw Error(file + ": " + parentPath + name + ": objects nest deeper than " +
                        std::to_string(sceneLimits::objectDepth) + " levels");
        }
        SceneObject& object = parent ? parent->createChild(name) : scene_->createRoot(name);
        const std::string where = file + ": " + object.path();
        for (const auto& [key, value] : entry.items()) {
            try {
                if (key == "name") continue;
                if (key == "active") {
                    if (!value.is_boolean()) throw Error("expected true or false");
                    object.setActive(value.get<bool>());
                } else if (key == "position") {
                    object.transform.localPosition = FieldCodec<Vec3>::read(value, *this);
                } else if (key == "rotation") {
                    object.setLocalEulerAngles(FieldCodec<Vec3>::read(value, *this));
                } else if (key == "scale") {
                    object.transform.localScale = FieldCodec<Vec3>::read(value, *this);
                } else if (key == "rect") {
                    addComponent(object, "RectTransform", value, where);
                } else if (key == "components") {
                    if (!value.is_array()) throw Error("expected an array of components");
                    for (const json& component : value) {
                        if (!component.is_object() || !component.contains("type") || !component["type"].is_string()) {
                            throw Error("every component needs a \"type\"");
                        }
                        addComponent(object, component["type"].get<std::string>(), component, where);
                    }
                } else if (key != "children") {
                    throw Error("unknown key \"" + key + "\"");
                }
            } catch (const Error& e) {
                if (std::string_view(e.what()).starts_with(file)) throw;
                throw Error(where + ": " + key + ": " + e.what());
            }
        }
        if (entry.contains("children")) {
            ++depth_;
            buildList(entry["children"], &object, file);
            --depth_;
        }
    }

    void addComponent(SceneObject& object, const std::string& typeName, const json& entry, const std::string& where) {
        const ComponentType* type = sources_.registry.find(typeName);
        if (type == nullptr) throw Error(where + ": unknown component type " + typeName);
        if (!entry.is_object()) throw Error(where + ": " + typeName + ": expected an object of fields");
        Component& component = type->create(object);
        pending_.push_back({&component, type, &entry, where + ": " + typeName});
    }

    void readFields(const Pending& p) {
        for (const auto& [key, value] : p.entry->items()) {
            if (key == "type") continue;
            try {
                if (key == "enabled") {
                    if (!value.is_boolean()) throw Error("expected true or false");
                    p.component->setEnabled(value.get<bool>());
                    continue;
                }
                const FieldInfo* field = p.type->field(key);
                if (field == nullptr || !field->sceneSet) throw Error("unknown field");
                field->read(*p.component, value, *this);
            } catch (const std::exception& e) {
                const std::string what = e.what();
                throw Error(p.where + "." + key + ": " + what);
            }
        }
    }

    Engine& engine_;
    const SceneSources& sources_;
    Scene* scene_ = nullptr;
    std::deque<json> documents_;
    std::vector<Pending> pending_;
    // Names taken under each parent (null: the roots), so each check costs the same
    // however many siblings there are.
    std::unordered_map<const SceneObject*, std::unordered_set<std::string>> namesByParent_;
    std::uintmax_t bytesRead_ = 0;
    int includeDepth_ = 0;
    int depth_ = 0;
};

}  // namespace

std::unique_ptr<Scene> loadSceneText(Engine& engine, const SceneSources& sources, const std::string& text,
                                     const std::string& fileLabel) {
    Builder builder(engine, sources);
    return builder.build(text, fileLabel);
}

std::unique_ptr<Scene> loadScene(Engine& engine, const SceneSources& sources, const std::string& file) {
    const std::string path = sources.assets.resolve(file);  // its error names the file already
    std::string text;
    try {
        text = readFile(path, sceneLimits::totalBytes);
    } catch (const Error& e) {
        throw Error(file + ": " + e.what());
    }
    return loadSceneText(engine, sources, text, file);
}

}  // namespace velmora
