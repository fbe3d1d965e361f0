/*
 * Turns scene JSON into a Scene in two passes. The first walks the object lists, expands includes
 * and template instances, creates objects and components, and queues each component with its JSON
 * entry. The second reads the queued fields, so a field can refer to an object that comes later in
 * the text. Parsed documents and set values stay in deques for the whole build because the queue
 * points into them. File size and nesting are checked against sceneLimits on the way, and input
 * that breaks a rule ends the load with an Error. The scene is returned without going live.
 */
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

// Holds the state of one load and serves as the FieldContext that field readers call back into.
// Its counters, taken names and queue are not reset, so each load needs a new Builder.
class Builder final : public FieldContext {
public:
    Builder(Engine& engine, const SceneSources& sources) : engine_(engine), sources_(sources) {}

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
        // The path starts at a scene root, also for a field written in a template. The error
        // carries no location; readFields adds it.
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
        // Also reached by "instance.name" for a component outside any instance, which is then
        // looked up like any other key.
        if (sources_.settings != nullptr) {
            if (auto value = sources_.settings->lookup(key)) return *value;
        }
        throw Error("no setting " + std::string(key));
    }
    // Resolves the target, type and action while loading, so a wrong name fails here and not when
    // the binding is called. The action splits at its first dot: "Menu.open" is type Menu, action
    // open.
    Binding binding(std::string_view objectPath, std::string_view action, std::optional<int> argument) override {
        SceneObject& target = object(objectPath);
        const auto dot = action.find('.');
        if (dot == std::string_view::npos) throw Error("action \"" + std::string(action) + "\" is not Type.Action");
        const std::string typeName(action.substr(0, dot));
        const ComponentType* type = sources_.registry.find(typeName);
        if (type == nullptr) throw Error("unknown component type " + typeName + " in action " + std::string(action));
        const ActionInfo* info = type->action(action.substr(dot + 1));
        if (info == nullptr) throw Error(typeName + " has no action " + std::string(action.substr(dot + 1)));
        // Wrong both ways: an argument missing where the action takes one, or given where it takes
        // none.
        if (info->takesArgument != argument.has_value()) {
            throw Error(std::string(action) + (info->takesArgument ? " needs an argument" : " takes no argument"));
        }
        Component* component = nullptr;
        // There is no break, so when several components match, the last one in the object's list
        // is bound.
        for (const auto& c : target.components()) {
            if (type->isInstance(*c)) component = c.get();
        }
        if (component == nullptr) throw Error(target.path() + " has no " + typeName + " for " + std::string(action));
        const auto& call = info->call;
        const int value = argument.value_or(0);
        // The closure holds a pointer to the component and a reference to the registry's call, so
        // both must outlive the binding. The value is 0 for an action without an argument.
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
        // Set when an object or component matches the entry; instantiate rejects the ones still
        // false.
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

    // A component waiting for the second pass. Its entry and overrides are pointers into
    // documents_ and overrides_, which is why neither container may shrink or move its elements
    // before the queue is read.
    struct Pending {
        Component* component;
        const ComponentType* type;
        const json* entry;
        std::string file;
        std::string at;                       // "object/path: Type"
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
        // A deque does not move its elements on push_back, so references handed out earlier stay
        // valid as more files are read.
        documents_.push_back(std::move(document));
        return documents_.back();
    }

    // A null parent means the entries become scene roots. The file is the one the list is written
    // in: it heads error messages and is the base for relative includes.
    void buildList(const json& list, SceneObject* parent, const std::string& file) {
        if (!list.is_array()) throw Error(file + ": \"objects\" and \"children\" must be arrays");
        for (const json& entry : list) {
            // Tested first, so an entry with both "include" and "instance" lands in include(),
            // which rejects it for having more than one key.
            if (entry.is_object() && entry.contains("include")) {
                include(entry, parent, file);
            } else if (entry.is_object() && entry.contains("instance")) {
                instantiate(entry, parent, file);
            } else {
                // Also receives entries that are not objects; buildObject reports them.
                buildObject(entry, parent, file);
            }
        }
    }

    // An included or template file, named relative to the file that names it, counted
    // against the scene's limits; the caller ends its nesting with --includeDepth_.
    std::pair<std::string, const json&> readPart(const std::string& where, const std::string& named,
                                                 const std::string& file) {
        // Counts the files open inside one another, so a file that includes itself is stopped here
        // at the latest. A throw leaves the counter raised, which does not matter because the load
        // ends with it.
        if (++includeDepth_ > sceneLimits::includeDepth) {
            throw Error(where + ": includes nest deeper than " + std::to_string(sceneLimits::includeDepth) +
                        " files");
        }
        // For file "scenes/main.json" and named "parts/menu.json" this gives
        // "scenes/parts/menu.json".
        const std::string path = (std::filesystem::path(file).parent_path() / named).string();
        std::string text;
        try {
            // The remaining budget is checked against the size on disk before reading; count()
            // then charges the bytes actually read.
            text = readFile(sources_.assets.resolve(path), sceneLimits::totalBytes - bytesRead_);
        } catch (const Error& e) {
            throw Error(where + ": " + e.what());
        }
        count(text.size(), path);
        return {path, keep(parse(text, path))};
    }

    void include(const json& entry, SceneObject* parent, const std::string& file) {
        const std::string where = file + ": " + (parent ? parent->path() + ": " : "");
        if (!entry["include"].is_string() || entry.size() != 1) throw Error(where + "expected {\"include\": FILE}");
        const std::string included = entry["include"].get<std::string>();
        const auto [path, document] = readPart(where + "include " + included, included, file);
        if (!document.is_object() || !document.contains("objects")) {
            throw Error(path + ": expected {\"objects\": [...]}");
        }
        // The included objects join the same parent as if written in place of the entry, so their
        // names must also differ from their siblings' there. Passing the included file's path
        // makes its own includes relative to it.
        buildList(document["objects"], parent, path);
        --includeDepth_;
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
        const auto [path, document] = readPart(where + "instance " + templateFile, templateFile, file);
        if (!document.is_object() || document.size() != 1 || !document.contains("template") ||
            !document["template"].is_object()) {
            throw Error(path + ": expected {\"template\": OBJECT}");
        }
        const json& object = document["template"];
        static const json kNoOverrides = json::object();
        // Both branches are lvalues, so this binds to the kept document without a copy. That
        // matters because the addresses of the values are stored below and used in the second
        // pass.
        const json& set = entry.contains("set") ? entry["set"] : kNoOverrides;
        if (!set.is_object()) throw Error(where + "set: expected an object of \"Path/Type.field\": VALUE");
        std::string name = object.contains("name") && object["name"].is_string() ? object["name"].get<std::string>() : "";
        if (set.contains("name")) {
            if (!set["name"].is_string()) throw Error(where + "set \"name\": expected a text");
            name = set["name"].get<std::string>();
        }
        // The path the instance's object will have, worked out before it exists; overrides and
        // additions are matched to objects by comparing this text.
        const std::string root = (parent ? parent->path() + "/" : "") + name;
        // Marks where this instance's entries begin. Those of the enclosing instances lie before
        // it, which gives them precedence.
        const std::size_t first = active_.size();
        for (const auto& [written, value] : set.items()) {
            if (written == "name") continue;
            // The last slash parts object from key. With root "Canvas/Card_A",
            // "Photo/Image.texture" gives the object path "Canvas/Card_A/Photo", the key
            // "Image.texture" and the field "texture". Without a slash the key belongs to the
            // instance's root object.
            const auto slash = written.rfind('/');
            const std::string key = slash == std::string::npos ? written : written.substr(slash + 1);
            const std::string objectPath = slash == std::string::npos ? root : root + "/" + written.substr(0, slash);
            // Values from a template's "rect" can still be replaced, through keys such as
            // "RectTransform.field", since buildObject turns "rect" into that component.
            if (key.empty() || key == "name" || key == "children" || key == "components" || key == "rect") {
                throw Error(where + name + ": set \"" + written + "\": only the instance's name, an object's " +
                            "active, position, rotation or scale, or a Type.field can be set");
            }
            const auto dot = key.find('.');
            overrides_.push_back({objectPath, key, dot == std::string::npos ? "" : key.substr(dot + 1), &value, file,
                                  written});
            // The pointer stays good because overrides_ is a deque that only grows, even after
            // active_ is trimmed.
            active_.push_back(&overrides_.back());
        }
        const std::size_t firstAddition = additions_.size();
        if (entry.contains("add")) {
            if (!entry["add"].is_object()) throw Error(where + name + ": add: expected {\"Path\": [OBJECT, ...]}");
            for (const auto& [written, list] : entry["add"].items()) {
                // An empty path adds to the instance's root object itself.
                additions_.push_back({written.empty() ? root : root + "/" + written, &list, file, written});
            }
        }
        renames_.push_back(name);
        // Depth 0 tells buildObject that the next object is the instance's root and takes its
        // name. The outer count is saved because instances can nest.
        const int outerDepth = std::exchange(depthInInstance_, 0);
        buildObject(object, parent, path);
        depthInInstance_ = outerDepth;
        renames_.pop_back();
        // An entry nothing has matched is most likely a misspelt path or type, and would otherwise
        // be ignored without a word. Only this instance's own entries are checked; the outer ones
        // may still match later objects.
        for (std::size_t i = first; i < active_.size(); ++i) {
            if (!active_[i]->used) {
                throw Error(file + ": " + root + ": set \"" + active_[i]->written + "\": the template " +
                            templateFile + " has no such object or component");
            }
        }
        active_.resize(first);
        for (std::size_t i = firstAddition; i < additions_.size(); ++i) {
            if (!additions_[i].used) {
                throw Error(file + ": " + root + ": add \"" + additions_[i].written + "\": the template " +
                            templateFile + " has no such object");
            }
        }
        additions_.resize(firstAddition);
        --includeDepth_;
    }

    // The value that an instance sets for `key` of the object at `path`, outermost first.
    const Override* overrideOf(const std::string& path, std::string_view key) {
        const Override* found = nullptr;
        for (Override* o : active_) {
            if (o->objectPath == path && o->key == key) {
                // Marks the overruled inner values too; otherwise their instance would report them
                // as matching nothing.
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
        // Only the root of an instance is renamed. Objects below it have depthInInstance_ above 0
        // and keep the names the template gives them.
        if (!renames_.empty() && !renames_.back().empty() && depthInInstance_ == 0) name = renames_.back();
        // A slash separates names in paths, so an object with one in its name could not be found
        // by Scene::find.
        if (name.empty() || name.find('/') != std::string::npos) {
            throw Error(file + ": " + parentPath + name + ": an object name must be non-empty and without '/'");
        }
        // Checked before the object is created. Unique sibling names make each path stand for one
        // object, which lookups and overrides rely on.
        if (!namesByParent_[parent].insert(name).second) {
            throw Error(file + ": " + parentPath + name + ": another object of the same parent has this name");
        }
        // depth_ is the number of ancestors, so a limit of 3 allows levels 0, 1 and 2. It runs on
        // through includes and instances, which the nesting check on a single text cannot see.
        if (depth_ == sceneLimits::objectDepth) {
            throw Error(file + ": " + parentPath + name + ": objects nest deeper than " +
                        std::to_string(sceneLimits::objectDepth) + " levels");
        }
        SceneObject& object = parent ? parent->createChild(name) : scene_->createRoot(name);
        const std::string path = object.path();
        const std::string where = file + ": " + path;
        // The object's own keys, each as the template writes it or as an instance sets it.
        std::vector<std::pair<std::string, const json*>> keys;
        // The library keeps object keys sorted, not in written order, so "components" is handled
        // before "rect" and the RectTransform is created after the listed components.
        for (const auto& [key, value] : entry.items()) keys.emplace_back(key, &value);
        for (const char* key : {"active", "position", "rotation", "scale"}) {
            // Null stands for a key the template leaves out, listed so that an instance can still
            // set it.
            if (!entry.contains(key)) keys.emplace_back(key, nullptr);
        }
        for (auto& [key, given] : keys) {
            const Override* set = active_.empty() ? nullptr : overrideOf(path, key);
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
                    // Shorthand for a RectTransform component whose fields are the value itself,
                    // with no "type" key.
                    addComponent(object, "RectTransform", value, file);
                } else if (key == "components") {
                    if (!value.is_array()) throw Error("expected an array of components");
                    for (const json& component : value) {
                        if (!component.is_object() || !component.contains("type") || !component["type"].is_string()) {
                            throw Error("every component needs a \"type\"");
                        }
                        addComponent(object, component["type"].get<std::string>(), component, file);
                    }
                } else if (key != "children") {
                    throw Error("unknown key \"" + key + "\"");
                }
            } catch (const Error& e) {
                // Errors from addComponent already begin with the file and object, so they pass
                // unchanged instead of getting a second prefix.
                if (std::string_view(e.what()).starts_with(file)) throw;
                // Blames the file that wrote the value: the instance's when it was set there,
                // otherwise the one being built.
                throw Error((set ? set->file + ": " + path : where) + ": " + key + ": " + e.what());
            }
        }
        ++depth_;
        ++depthInInstance_;
        if (entry.contains("children")) buildList(entry["children"], &object, file);
        for (Addition& added : additions_) {
            if (added.objectPath == path && !added.used) {
                added.used = true;
                buildList(*added.list, &object, added.file);
            }
        }
        --depthInInstance_;
        --depth_;
    }

    // Creates the component at once but leaves its fields for readFields, as they may name objects
    // not built yet.
    void addComponent(SceneObject& object, const std::string& typeName, const json& entry, const std::string& file) {
        const std::string where = file + ": " + object.path();
        const ComponentType* type = sources_.registry.find(typeName);
        if (type == nullptr) throw Error(where + ": unknown component type " + typeName);
        // Needed for "rect", whose value arrives here unchecked; entries of "components" have been
        // tested already.
        if (!entry.is_object()) throw Error(where + ": " + typeName + ": expected an object of fields");
        Component& component = type->create(object);
        std::vector<const Override*> set;
        // The dot keeps types apart: "Button." matches "Button.onClick" but not
        // "ButtonGroup.size". If an object has two components of one type, both receive the value.
        const std::string prefix = typeName + ".";
        for (Override* o : active_) {
            if (o->objectPath == object.path() && o->key.starts_with(prefix)) {
                o->used = true;
                set.push_back(o);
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
            const bool listed = std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == o->field; });
            if (!listed) fields.emplace_back(o->field, nullptr);
        }
        for (const auto& [key, given] : fields) {
            // Already used to choose the component type, so it is not a field.
            if (key == "type") continue;
            const Override* set = nullptr;
            for (const Override* o : p.overrides) {
                if (set == nullptr && o->field == key) set = o;  // the outermost instance's
            }
            // given is null only for a field that was added from the overrides, and then set has
            // been found.
            const json& value = set ? *set->value : *given;
            const std::string& file = set ? set->file : p.file;
            try {
                if (key == "enabled") {
                    if (!value.is_boolean()) throw Error("expected true or false");
                    // Belongs to components of any type, so it is handled ahead of the type's own
                    // field table.
                    p.component->setEnabled(value.get<bool>());
                    continue;
                }
                const FieldInfo* field = p.type->field(key);
                // A field that exists but is not marked sceneSet gets the same message as a
                // misspelt one.
                if (field == nullptr || !field->sceneSet) throw Error("unknown field");
                // The reader gets this builder as its context and can call object(), texture(),
                // setting() or binding() from here.
                field->read(*p.component, value, *this);
            } catch (const std::exception& e) {
                // Catches std::exception, not just Error, so that the library's type errors gain a
                // location as well: "menu.json: Canvas/Btn: Button.onClick: " and then the reason.
                const std::string what = e.what();
                throw Error(file + ": " + p.at + "." + key + ": " + what);
            }
        }
    }

    Engine& engine_;
    const SceneSources& sources_;
    Scene* scene_ = nullptr;
    std::deque<json> documents_;
    // In order of creation, which is also the order in which fields are read.
    std::vector<Pending> pending_;
    // Names taken under each parent (null: the roots), so each check costs the same
    // however many siblings there are.
    std::unordered_map<const SceneObject*, std::unordered_set<std::string>> namesByParent_;
    std::uintmax_t bytesRead_ = 0;
    // Included and template files currently open inside one another.
    int includeDepth_ = 0;
    int depth_ = 0;
    // The instances being built, outermost first: their set values and their roots' names.
    std::deque<Override> overrides_;  // every one read; pending fields point into it
    // Outermost instance first; instantiate cuts it back to its earlier length when its object is
    // done.
    std::vector<Override*> active_;
    std::vector<Addition> additions_;
    std::vector<std::string> renames_;
    // Set only during the second pass; setting() uses it to find the instance's name.
    const Pending* reading_ = nullptr;
    int depthInInstance_ = 0;  // levels below the innermost instance's root
};

}  // namespace

std::unique_ptr<Scene> loadSceneText(Engine& engine, const SceneSources& sources, const std::string& text,
                                     const std::string& fileLabel) {
    // The builder and its parsed documents end with this call, so a field reader must copy what it
    // wants to keep from the JSON.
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
    // Passes the name as given, not the resolved path: relative includes are built from it, and
    // readPart sends each result through assets.resolve itself.
    return loadSceneText(engine, sources, text, file);
}

}  // namespace velmora
