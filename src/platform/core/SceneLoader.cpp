#include "platform/core/SceneLoader.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

namespace velmora {

using nlohmann::json;

namespace {

// Where a JSON text nests deeper than `limit` arrays and objects, as "line L, column C";
// empty when it does not. A linear scan ahead of parsing, so that nothing later walks a
// tree deeper than the loader allows.
std::string tooLarge() {
    // The shift divides by 1,048,576 and drops the remainder, so a limit of 67,108,864 bytes would
    // read as 64 MB.
    return "the scene with its includes is larger than " + std::to_string(sceneLimits::totalBytes >> 20) + " MB";
}

// A file's text, refused unread when it is larger than `room`.
std::string readFile(const std::string& path, std::uintmax_t room) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    // Must come before the size test: when file_size fails it returns the largest uintmax_t, and a
    // missing file would be reported as too large. Neither message names the file; loadScene and
    // readPart put that in front.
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
            // Skips the escaped character, so that \" does not end the string and a bracket after
            // it is not taken for structure.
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

// The library's exceptions end here: each leaves as an Error that starts with the label.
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
        // A literal such as 1e999 is well-formed JSON but does not fit a double, which the library
        // reports as out_of_range, not as a parse error.
        throw Error(label + ": a number is too large");
    } catch (const json::exception& e) {
        throw Error(label + ": " + plainReason(e.what()));
    }
}

// Runs its action when it goes out of scope, also when an exception leaves it.
template <class Action>
class Undo {
public:
    explicit Undo(Action action) : action_(std::move(action)) {}
    ~Undo() { action_(); }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

private:
    Action action_;
};

// What builds of several scenes share: each file parsed once, and, when the problems are
// collected, each problem reported once however many scenes and instances reach it.
struct Memo {
    std::vector<std::string>* problems = nullptr;  // none: the first problem stops the build
    std::unordered_set<std::string> reported;
    std::unordered_set<const json*> reportedAt;
    std::deque<json> documents;
    struct Part {
        std::size_t bytes;
        const json* document;
    };
    std::unordered_map<std::string, Part> parts;  // by path under the data folder
};

class Builder final : public FieldContext {
public:
    Builder(Engine& engine, const SceneSources& sources, Memo& memo)
        : engine_(engine), sources_(sources), memo_(memo) {}

    std::unique_ptr<Scene> build(const std::string& text, const std::string& label) {
        // The main text draws on the same byte budget as the files it includes.
        count(text.size(), label);
        const json& document = keep(parse(text, label));
        if (!document.is_object() || !document.contains("scene") || !document["scene"].is_string() ||
            !document.contains("objects")) {
            throw Error(label + ": expected {\"scene\": NAME, \"objects\": [...]}");
        }
        auto scene = std::make_unique<Scene>(engine_, document["scene"].get<std::string>());
        // A plain pointer for the methods below; the local unique_ptr keeps ownership, so a throw
        // during the build also frees the half-built scene.
        scene_ = scene.get();
        buildList(document["objects"], nullptr, label);
        // Starts only when the whole tree exists, templates and includes expanded, so that
        // object() and binding() can find targets anywhere in the scene.
        for (const Pending& p : pending_) {
            reading_ = &p;
            readFields(p);
        }
        reading_ = nullptr;
        return scene;
    }

    SceneObject& object(std::string_view path) override {
        if (SceneObject* found = scene_->find(path)) return *found;
        throw Error("no object at path \"" + std::string(path) + "\"");
    }
    TexturePtr texture(std::string_view assetPath) override { return sources_.assets.texture(assetPath); }
    std::string assetPath(std::string_view assetPath) override { return sources_.assets.resolve(assetPath); }
    std::string setting(std::string_view key) override {
        // Inside a template, "instance.name" is the name its instance gives it.
        if (key == "instance.name" && reading_ != nullptr && !reading_->instanceName.empty()) {
            return reading_->instanceName;
        }
        if (sources_.settings != nullptr) {
            if (auto value = sources_.settings->lookup(key)) return *value;
        }
        throw Error("no setting " + std::string(key));
    }
    Binding binding(std::string_view objectPath, std::string_view action, const json* argument) override {
        SceneObject& target = object(objectPath);
        const auto dot = action.find('.');
        if (dot == std::string_view::npos) throw Error("action \"" + std::string(action) + "\" is not Type.Action");
        const std::string typeName(action.substr(0, dot));
        const ComponentType* type = sources_.registry.find(typeName);
        if (type == nullptr) throw Error("unknown component type " + typeName + " in action " + std::string(action));
        const ActionInfo* info = type->action(action.substr(dot + 1));
        if (info == nullptr) throw Error(typeName + " has no action " + std::string(action.substr(dot + 1)));
        const bool takesArgument = info->takes != ActionInfo::Takes::Nothing;
        if (takesArgument != (argument != nullptr)) {
            throw Error(std::string(action) + (takesArgument ? " needs an argument" : " takes no argument"));
        }
        ActionArgument value;
        if (info->takes == ActionInfo::Takes::Number) value.number = FieldCodec<int>::read(*argument, *this);
        if (info->takes == ActionInfo::Takes::Text) {
            if (!argument->is_string()) throw Error(std::string(action) + "'s argument is a text");
            value.text = argument->get<std::string>();
        }
        Component* component = nullptr;
        for (const auto& c : target.components()) {
            if (type->isInstance(*c)) component = c.get();
        }
        if (component == nullptr) throw Error(target.path() + " has no " + typeName + " for " + std::string(action));
        const auto& call = info->call;
        return {std::string(action), [component, &call, value] { call(*component, value); }};
    }

private:
    // One entry of an instance's "set": a value that replaces the template's.
    struct Override {
        std::string objectPath;  // the object it changes, from the scene's root
        std::string key;         // "active", "position", ... or "Type.field"
        std::string field;       // of "Type.field"
        // Points into a document held by documents_.
        const json* value;
        std::string file;     // where it is written
        std::string written;  // as written: "Canvas/Button_eMail/Button.onClick"
        bool used = false;
    };

    // Objects an instance adds under one of its template's: {"add": {"Canvas": [OBJECT, ...]}}.
    struct Addition {
        std::string objectPath;
        const json* list;
        std::string file;
        std::string written;
        bool used = false;
    };

    struct Pending {
        Component* component;
        const ComponentType* type;
        const json* entry;
        std::string file;
        std::string at;                          // "object/path: Type"
        std::vector<const Override*> overrides;  // of this object's fields of this type
        std::string instanceName;                // of the innermost instance it is part of
    };

    // Every file read counts, an include each time it is included: a fan of includes
    // stops here long before it fills the memory.
    void count(std::uintmax_t bytes, const std::string& label) {
        // Compares with the room left instead of adding first, so the sum cannot overflow. With a
        // limit of 100 and 90 bytes read, 10 more pass and 11 are refused. bytesRead_ therefore
        // never exceeds the limit.
        if (bytes > sceneLimits::totalBytes - bytesRead_) throw Error(label + ": " + tooLarge());
        bytesRead_ += bytes;
    }

    const json& keep(json document) {
        memo_.documents.push_back(std::move(document));
        return memo_.documents.back();
    }

    // A problem found: the first one ends the build, unless the builder collects them. One
    // written value is reported once, however many instances of its template there are.
    void problem(const std::string& message, const json* writtenAt = nullptr) {
        if (memo_.problems == nullptr) throw Error(message);
        if (writtenAt != nullptr && !memo_.reportedAt.insert(writtenAt).second) return;
        if (memo_.reported.insert(message).second) memo_.problems->push_back(message);
    }

    // Runs one step of the build; when collecting, a problem in it is noted and the build
    // goes on with the next step.
    template <class Step>
    void step(Step&& run) {
        try {
            run();
        } catch (const Error& e) {
            problem(e.what());
        }
    }

    void buildList(const json& list, SceneObject* parent, const std::string& file) {
        if (!list.is_array()) throw Error(file + ": \"objects\" and \"children\" must be arrays");
        // Room for the list's names at once: a long list would otherwise rehash them all
        // again and again as it grows.
        auto& names = namesByParent_[parent];
        names.reserve(names.size() + list.size());
        for (const json& entry : list) {
            step([&] {
                if (entry.is_object() && entry.contains("include")) {
                    include(entry, parent, file);
                } else if (entry.is_object() && entry.contains("instance")) {
                    instantiate(entry, parent, file);
                } else {
                    buildObject(entry, parent, file);
                }
            });
        }
    }

    // One more level of files including files, for as long as it lives.
    class Nesting {
    public:
        Nesting(Builder& builder, const std::string& where) : depth_(builder.includeDepth_) {
            if (++depth_ > sceneLimits::includeDepth) {
                --depth_;
                throw Error(where + ": includes nest deeper than " + std::to_string(sceneLimits::includeDepth) +
                            " files");
            }
        }
        ~Nesting() { --depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        int& depth_;
    };

    // An included or template file, named relative to the file that names it, counted
    // against the scene's limits each time; read and parsed once however often it is named.
    std::pair<std::string, const json&> readPart(const std::string& where, const std::string& named,
                                                 const std::string& file) {
        const std::string path = (std::filesystem::path(file).parent_path() / named).lexically_normal().string();
        if (const auto known = memo_.parts.find(path); known != memo_.parts.end()) {
            count(known->second.bytes, path);
            return {path, *known->second.document};
        }
        std::string text;
        try {
            text = readFile(sources_.assets.resolve(path), sceneLimits::totalBytes - bytesRead_);
        } catch (const Error& e) {
            throw Error(where + ": " + e.what());
        }
        count(text.size(), path);
        const json& document = keep(parse(text, path));
        memo_.parts.emplace(path, Memo::Part{text.size(), &document});
        return {path, document};
    }

    void include(const json& entry, SceneObject* parent, const std::string& file) {
        const std::string where = file + ": " + (parent ? parent->path() + ": " : "");
        if (!entry["include"].is_string() || entry.size() != 1) throw Error(where + "expected {\"include\": FILE}");
        const std::string included = entry["include"].get<std::string>();
        const Nesting nested(*this, where + "include " + included);
        const auto [path, document] = readPart(where + "include " + included, included, file);
        if (!document.is_object() || !document.contains("objects")) {
            throw Error(path + ": expected {\"objects\": [...]}");
        }
        buildList(document["objects"], parent, path);
    }

    // {"instance": "ar/business-card.json", "set": {"name": "Card_Torvin", "Type.field": VALUE,
    // "Child/Path/Type.field": VALUE, ...}}: the template file's one object, with those values
    // in place of the template's. Paths are the template's own, from its object; an outer
    // instance's values win over an inner one's.
    void instantiate(const json& entry, SceneObject* parent, const std::string& file) {
        const std::string where = file + ": " + (parent ? parent->path() + ": " : "");
        if (!entry["instance"].is_string()) throw Error(where + "expected {\"instance\": FILE, \"set\": {...}}");
        for (const auto& [key, value] : entry.items()) {
            if (key != "instance" && key != "set" && key != "add") {
                throw Error(where + "instance: unknown key \"" + key + "\"");
            }
        }
        const std::string templateFile = entry["instance"].get<std::string>();
        const Nesting nested(*this, where + "instance " + templateFile);
        const auto part = readPart(where + "instance " + templateFile, templateFile, file);
        const std::string& path = part.first;
        const json& document = part.second;
        if (!document.is_object() || document.size() != 1 || !document.contains("template") ||
            !document["template"].is_object()) {
            throw Error(path + ": expected {\"template\": OBJECT}");
        }
        const json& object = document["template"];
        static const json kNoOverrides = json::object();
        const json& set = entry.contains("set") ? entry["set"] : kNoOverrides;
        if (!set.is_object()) throw Error(where + "set: expected an object of \"Path/Type.field\": VALUE");
        std::string name =
            object.contains("name") && object["name"].is_string() ? object["name"].get<std::string>() : "";
        if (set.contains("name")) {
            if (!set["name"].is_string()) throw Error(where + "set \"name\": expected a text");
            name = set["name"].get<std::string>();
        }
        if (name.empty() || name.find('/') != std::string::npos) {
            throw Error(where + "set \"name\": an object name must be non-empty and without '/'");
        }
        const std::string root = (parent ? parent->path() + "/" : "") + name;
        std::vector<Override*> overrides;
        for (const auto& [written, value] : set.items()) {
            if (written == "name") continue;
            const auto slash = written.rfind('/');
            const std::string key = slash == std::string::npos ? written : written.substr(slash + 1);
            const std::string objectPath = slash == std::string::npos ? root : root + "/" + written.substr(0, slash);
            if (key.empty() || key == "name" || key == "children" || key == "components" || key == "rect") {
                problem(where + name + ": set \"" + written + "\": only the instance's name, an object's " +
                        "active, position, rotation or scale, or a Type.field can be set");
                continue;
            }
            const auto dot = key.find('.');
            overrides_.push_back(
                {objectPath, key, dot == std::string::npos ? "" : key.substr(dot + 1), &value, file, written});
            overrides.push_back(&overrides_.back());
        }
        std::vector<Addition> additions;
        if (entry.contains("add")) {
            if (!entry["add"].is_object()) throw Error(where + name + ": add: expected {\"Path\": [OBJECT, ...]}");
            for (const auto& [written, list] : entry["add"].items()) {
                additions.push_back({written.empty() ? root : root + "/" + written, &list, file, written});
            }
        }
        step([&] {
            const Indexed shown(*this, overrides, additions);
            renames_.push_back(name);
            const Undo restore([this, outerDepth = std::exchange(depthInInstance_, 0)] {
                depthInInstance_ = outerDepth;
                renames_.pop_back();
            });
            buildObject(object, parent, path);
        });
        for (const Override* o : overrides) {
            if (!o->used) {
                problem(file + ": " + root + ": set \"" + o->written + "\": the template " + templateFile +
                        " has no such object or component");
            }
        }
        for (const Addition& a : additions) {
            if (!a.used) {
                problem(file + ": " + root + ": add \"" + a.written + "\": the template " + templateFile +
                        " has no such object");
            }
        }
    }

    // One instance's values and additions, found by the path of the object they change
    // while its template is built; inner instances' come after outer ones' at each path.
    class Indexed {
    public:
        Indexed(Builder& builder, const std::vector<Override*>& overrides, std::vector<Addition>& additions)
            : builder_(builder), overrides_(overrides), additions_(additions) {
            for (Override* o : overrides_) builder_.overridesAt_[o->objectPath].push_back(o);
            for (Addition& a : additions_) builder_.additionsAt_[a.objectPath].push_back(&a);
        }
        ~Indexed() {
            for (const Override* o : overrides_) drop(builder_.overridesAt_, o->objectPath);
            for (const Addition& a : additions_) drop(builder_.additionsAt_, a.objectPath);
        }
        Indexed(const Indexed&) = delete;
        Indexed& operator=(const Indexed&) = delete;

    private:
        template <class Index>
        static void drop(Index& index, const std::string& path) {
            const auto it = index.find(path);
            it->second.pop_back();
            if (it->second.empty()) index.erase(it);
        }
        Builder& builder_;
        const std::vector<Override*>& overrides_;
        std::vector<Addition>& additions_;
    };

    // What the instances being built set at `path`, outermost first; none when none does.
    const std::vector<Override*>* overridesAt(const std::string& path) const {
        const auto it = overridesAt_.find(path);
        return it == overridesAt_.end() ? nullptr : &it->second;
    }

    // The value that an instance sets for `key` of the object at `path`, outermost first.
    const Override* overrideOf(const std::string& path, std::string_view key) {
        const auto* here = overridesAt(path);
        if (here == nullptr) return nullptr;
        const Override* found = nullptr;
        for (Override* o : *here) {
            if (o->key == key) {
                o->used = true;
                if (found == nullptr) found = o;
            }
        }
        return found;
    }

    void buildObject(const json& entry, SceneObject* parent, const std::string& file) {
        const std::string parentPath = parent ? parent->path() + "/" : "";
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            throw Error(file + ": " + parentPath + "(unnamed): every object needs a \"name\"");
        }
        std::string name = entry["name"].get<std::string>();
        if (!renames_.empty() && !renames_.back().empty() && depthInInstance_ == 0) name = renames_.back();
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
        const std::string path = object.path();
        const std::string where = file + ": " + path;
        // The object's own keys, each as the template writes it or as an instance sets it.
        std::vector<std::pair<std::string, const json*>> keys;
        for (const auto& [key, value] : entry.items()) keys.emplace_back(key, &value);
        for (const char* key : {"active", "position", "rotation", "scale"}) {
            if (!entry.contains(key)) keys.emplace_back(key, nullptr);
        }
        for (auto& [key, given] : keys) {
            const Override* set = overrideOf(path, key);
            if (set == nullptr && given == nullptr) continue;
            const json& value = set ? *set->value : *given;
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
                    addComponent(object, "RectTransform", value, file);
                } else if (key == "components") {
                    if (!value.is_array()) throw Error("expected an array of components");
                    for (const json& component : value) {
                        if (!component.is_object() || !component.contains("type") || !component["type"].is_string()) {
                            problem(where + ": components: every component needs a \"type\"", &component);
                            continue;
                        }
                        step([&] { addComponent(object, component["type"].get<std::string>(), component, file); });
                    }
                } else if (key != "children") {
                    throw Error("unknown key \"" + key + "\"");
                }
            } catch (const Error& e) {
                if (std::string_view(e.what()).starts_with(file)) {
                    problem(e.what());
                } else {
                    problem((set ? set->file + ": " + path : where) + ": " + key + ": " + e.what(), &value);
                }
            }
        }
        ++depth_;
        ++depthInInstance_;
        const Undo below([this] {
            --depthInInstance_;
            --depth_;
        });
        if (entry.contains("children")) step([&] { buildList(entry["children"], &object, file); });
        if (const auto it = additionsAt_.find(path); it != additionsAt_.end()) {
            // Building an addition may index further instances' additions: hold a copy.
            const std::vector<Addition*> here = it->second;
            for (Addition* added : here) {
                if (added->used) continue;
                added->used = true;
                step([&] { buildList(*added->list, &object, added->file); });
            }
        }
    }

    void addComponent(SceneObject& object, const std::string& typeName, const json& entry, const std::string& file) {
        const std::string where = file + ": " + object.path();
        const ComponentType* type = sources_.registry.find(typeName);
        if (type == nullptr) throw Error(where + ": unknown component type " + typeName);
        if (!entry.is_object()) throw Error(where + ": " + typeName + ": expected an object of fields");
        Component& component = type->create(object);
        std::vector<const Override*> set;
        const std::string prefix = typeName + ".";
        if (const auto* here = overridesAt(object.path())) {
            for (Override* o : *here) {
                if (o->key.starts_with(prefix)) {
                    o->used = true;
                    set.push_back(o);
                }
            }
        }
        pending_.push_back({&component, type, &entry, file, object.path() + ": " + typeName, std::move(set),
                            renames_.empty() ? "" : renames_.back()});
    }

    void readFields(const Pending& p) {
        // The entry's own fields, then those only an instance sets; a set value replaces
        // the entry's and names the file that sets it when it is wrong.
        std::vector<std::pair<std::string, const json*>> fields;
        for (const auto& [key, value] : p.entry->items()) fields.emplace_back(key, &value);
        for (const Override* o : p.overrides) {
            const bool listed =
                std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == o->field; });
            if (!listed) fields.emplace_back(o->field, nullptr);
        }
        for (const auto& [key, given] : fields) {
            if (key == "type") continue;
            const Override* set = nullptr;
            for (const Override* o : p.overrides) {
                if (set == nullptr && o->field == key) set = o;  // the outermost instance's
            }
            const json& value = set ? *set->value : *given;
            const std::string& file = set ? set->file : p.file;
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
                problem(file + ": " + p.at + "." + key + ": " + e.what(), &value);
            }
        }
    }

    Engine& engine_;
    const SceneSources& sources_;
    Scene* scene_ = nullptr;
    Memo& memo_;
    std::vector<Pending> pending_;
    // Names taken under each parent (null: the roots), so each check costs the same
    // however many siblings there are.
    std::unordered_map<const SceneObject*, std::unordered_set<std::string>> namesByParent_;
    std::uintmax_t bytesRead_ = 0;
    int includeDepth_ = 0;
    int depth_ = 0;
    // The instances being built, outermost first: their set values and their roots' names.
    std::deque<Override> overrides_;  // every one read; pending fields point into it
    std::unordered_map<std::string, std::vector<Override*>> overridesAt_;
    std::unordered_map<std::string, std::vector<Addition*>> additionsAt_;
    std::vector<std::string> renames_;
    // Set only during the second pass; setting() uses it to find the instance's name.
    const Pending* reading_ = nullptr;
    int depthInInstance_ = 0;  // levels below the innermost instance's root
};

}  // namespace

std::unique_ptr<Scene> loadSceneText(Engine& engine, const SceneSources& sources, const std::string& text,
                                     const std::string& fileLabel) {
    Memo memo;
    Builder builder(engine, sources, memo);
    return builder.build(text, fileLabel);
}

namespace {

std::string readScene(const SceneSources& sources, const std::string& file) {
    const std::string path = sources.assets.resolve(file);  // its error names the file already
    try {
        return readFile(path, sceneLimits::totalBytes);
    } catch (const Error& e) {
        throw Error(file + ": " + e.what());
    }
}

}  // namespace

std::unique_ptr<Scene> loadScene(Engine& engine, const SceneSources& sources, const std::string& file) {
    return loadSceneText(engine, sources, readScene(sources, file), file);
}

void checkScenes(Engine& engine, const SceneSources& sources, const std::vector<std::string>& files,
                 std::vector<std::string>& problems,
                 const std::function<void(const std::string&, const Scene&)>& built) {
    Memo memo;
    memo.problems = &problems;
    for (const std::string& file : files) {
        std::unique_ptr<Scene> scene;
        try {
            Builder builder(engine, sources, memo);
            scene = builder.build(readScene(sources, file), file);
        } catch (const Error& e) {
            problems.emplace_back(e.what());  // the file itself: nothing in it can be checked
            continue;
        }
        built(file, *scene);
    }
}

}  // namespace velmora
