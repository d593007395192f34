/*
 * Reads a model from JSON text into a fresh Model and hands it out only when the whole file has
 * been read without a fault. The parse rejects nesting deeper than kMaxNesting. Loader then walks
 * the node tree recursively, creating each Node and a NodeEntry that keeps its JSON and location.
 * It then builds in fixed passes: sets (supersets first), indices, parameters with their values,
 * then procedures. Every fault throws a Failure with Code::ModelFile while the Model is still
 * owned by the temporary Loader, so nothing partly built escapes.
 */
#include "ModelFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "Text.h"

namespace standin {

namespace {

using json = nlohmann::json;

// Limits that keep a malformed file from exhausting the stack (the nodes and texts are read
// recursively) or the memory (repeated texts nest, and so multiply).
constexpr int kMaxNesting = 200;
// 1 << 22 is 4,194,304 characters, the most one text may have; a repeated text is checked against
// it before it is built.
constexpr long long kMaxTextLength = 1LL << 22;

// One kind per word accepted in a node's "type" key.
enum class Kind { Section, Set, Calendar, Index, Parameter, Variable, ElementParameter, StringParameter, Procedure };

// One row of the type table: the type word, its kind, the node type a node gets without
// "node_type", and the identifier type an identifier gets without "identifier_type".
struct KindInfo {
    const char* name;
    Kind kind;
    int nodeType;
    int identifierType;  // 0: not an identifier
    std::vector<std::string> keys;  // keys beyond the common ones
};

// Built once, on first use. The rows with identifierType 0 (section and procedure) get no
// identifier and may not carry the identifier keys.
const std::vector<KindInfo>& kinds() {
    static const std::vector<KindInfo> table{
        {"section", Kind::Section, NodeType::Section, 0, {}},
        {"set", Kind::Set, NodeType::Set, IdentifierType::RootSet, {"elements", "subset_of"}},
        {"calendar", Kind::Calendar, NodeType::Set, IdentifierType::RootSet, {"begin", "unit", "count", "format"}},
        {"index", Kind::Index, NodeType::Index, IdentifierType::Index, {"set"}},
        {"parameter", Kind::Parameter, NodeType::Parameter, IdentifierType::NumericParameter,
         {"index", "storage", "value", "values"}},
        {"variable", Kind::Variable, NodeType::Variable, IdentifierType::Variable, {"index", "storage", "value", "values"}},
        {"element_parameter", Kind::ElementParameter, NodeType::ElementParameter, IdentifierType::ElementParameter,
         {"index", "range", "value", "values"}},
        {"string_parameter", Kind::StringParameter, NodeType::StringParameter, IdentifierType::StringParameter,
         {"index", "value", "values"}},
        {"procedure", Kind::Procedure, NodeType::Procedure, 0, {"arguments", "action"}},
    };
    return table;
}

// Keys every node may carry; kIdentifierKeys are added only for kinds with a non-zero identifier
// type.
const std::vector<std::string> kCommonKeys{"name", "type", "children", "attributes", "node_type", "type_error", "comment"};
const std::vector<std::string> kIdentifierKeys{"identifier_type", "read_only"};

// One per node, in the order readNode meets them (pre-order). `source` points into the parsed
// document and `kind` into the static table, so both stay valid while load runs.
struct NodeEntry {
    int node;
    const json* source;
    std::string at;  // where in the file, with the node's name
    const KindInfo* kind;
};

// Owns the Model while it is built; entries_ and entryByName_ let any key name a node that appears
// anywhere in the file, earlier or later.
class Loader {
public:
    explicit Loader(std::string origin) : origin_(std::move(origin)), model_(std::make_unique<Model>()) {}

    // All nodes are read before anything is built, so references go by name regardless of file
    // order. The later passes depend on their order: an index reads its set's Model::sets index, a
    // parameter checks that each index has a set, and readAssign finds its scalar among
    // identifiers already built. Identifiers are therefore numbered sets first, then indices, then
    // the other identifiers, not in file order.
    std::unique_ptr<Model> load(const json& doc) {
        if (!doc.is_object()) fault("", "the model must be a JSON object with the key 'roots'");
        checkKeys(doc, "", {"roots", "comment"});
        if (!doc.contains("roots") || !doc["roots"].is_array()) fault("", "key 'roots': expected an array of nodes");
        const json& roots = doc["roots"];
        for (std::size_t i = 0; i < roots.size(); ++i) readNode(roots[i], -1, "roots[" + std::to_string(i) + "]");

        // One state per entry, all 0, because buildSet can recurse into a superset before the
        // outer loop reaches it.
        setState_.assign(entries_.size(), 0);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].kind->kind == Kind::Set || entries_[i].kind->kind == Kind::Calendar) buildSet(i);
        for (const NodeEntry& s : entries_)
            if (s.kind->kind == Kind::Index) buildIndex(s);
        for (const NodeEntry& s : entries_)
            if (s.kind->identifierType != 0 && s.kind->kind != Kind::Set && s.kind->kind != Kind::Calendar &&
                s.kind->kind != Kind::Index)
                buildParameter(s);
        for (const NodeEntry& s : entries_)
            if (s.kind->kind == Kind::Procedure) buildProcedure(s);
        // clock_ starts at 0, so the identifiers get versions 1, 2, 3 … in Model::identifiers
        // order.
        for (Identifier& id : model_->identifiers) model_->touch(id);
        // If any pass had thrown, model_ would have been destroyed with the Loader instead.
        return std::move(model_);
    }

private:
    // Message layout "origin: at: what", with the "at: " part dropped when `at` is empty, e.g.
    // "model file 'm.json': roots[0] 'Demand': key 'type': expected a string".
    [[noreturn]] void fault(const std::string& at, const std::string& what) const {
        fail(Code::ModelFile, widen(origin_ + ": " + (at.empty() ? "" : at + ": ") + what));
    }

    // Faults on the first key of `j` that is not allowed, in the order the object iterates its
    // keys.
    void checkKeys(const json& j, const std::string& at, const std::vector<std::string>& allowed) const {
        for (const auto& [key, value] : j.items())
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) fault(at, "unknown key '" + key + "'");
    }

    // A text: a JSON string, or {"repeat": unit, "times": n, "prefix": ..., "suffix": ...} for long ones.
    std::wstring text(const json& j, const std::string& at, const std::string& what) const {
        // A plain JSON string is taken as it is; only the repeat form is limited in length.
        if (j.is_string()) return widen(j.get<std::string>());
        if (!j.is_object()) fault(at, what + ": expected a string or a {\"repeat\", \"times\"} object");
        // The repeat, prefix and suffix may themselves be repeat objects; nesting is bounded by
        // the parse depth limit, and each level checks its own length.
        checkKeys(j, at + ": " + what, {"repeat", "times", "prefix", "suffix"});
        if (!j.contains("repeat") || !j.contains("times")) fault(at, what + ": a repeated text needs 'repeat' and 'times'");
        const std::wstring unit = text(j["repeat"], at, what + ".repeat");
        // times may be 0, giving prefix + suffix. With unit at most kMaxTextLength from an inner
        // repeat and times at most 1,000,000, the product stays far inside long long.
        const long long times = integer(j["times"], at, what + ".times", 0, 1'000'000);
        std::wstring out = j.contains("prefix") ? text(j["prefix"], at, what + ".prefix") : std::wstring();
        const std::wstring suffix = j.contains("suffix") ? text(j["suffix"], at, what + ".suffix") : std::wstring();
        // The length is computed before the loop so an oversized text faults without being
        // allocated. Example: prefix "x", repeat "ab", times 3, suffix "y": 1 + 1 + 2 × 3 = 8
        // characters, "xabababy".
        const long long length = static_cast<long long>(out.size() + suffix.size()) + static_cast<long long>(unit.size()) * times;
        if (length > kMaxTextLength)
            fault(at, what + ": a text of " + std::to_string(length) + " characters is longer than the " +
                          std::to_string(kMaxTextLength) + " allowed");
        for (long long i = 0; i < times; ++i) out += unit;
        return out + suffix;
    }

    // Accepts a JSON integer or a string that strtoll reads with base 0, so "0x14", "024" (octal)
    // and "20" all give 20. A JSON number with a fraction, such as 2.5, is not an integer and
    // faults. Bounds are inclusive.
    long long integer(const json& j, const std::string& at, const std::string& what, long long min, long long max) const {
        long long value = 0;
        if (j.is_number_integer()) {
            value = j.get<long long>();
        } else if (j.is_string()) {  // "0x14": type words read better in hexadecimal
            const std::string s = j.get<std::string>();
            char* end = nullptr;
            errno = 0;
            value = std::strtoll(s.c_str(), &end, 0);
            // The empty check is needed because strtoll on "" leaves `end` at the terminator,
            // which would otherwise pass as 0; trailing characters and out-of-range values fault
            // too.
            if (s.empty() || *end != '\0' || errno == ERANGE) fault(at, what + ": '" + s + "' is not an integer");
        } else {
            fault(at, what + ": expected an integer");
        }
        if (value < min || value > max)
            fault(at, what + ": " + std::to_string(value) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
        return value;
    }

    // A pointer to the key's value inside `j`, or null when the key is absent.
    const json* optional(const json& j, const char* key) const { return j.contains(key) ? &j[key] : nullptr; }

    // Faults with the node's location when the key is absent.
    const json& required(const NodeEntry& s, const char* key) const {
        if (!s.source->contains(key)) fault(s.at, std::string("key '") + key + "' is missing");
        return (*s.source)[key];
    }

    // Builds the node, links it under `parent` (or as a root) and registers it before reading its
    // children, so a parent always has a lower node index than its children and a child may not
    // reuse its parent's name. `where` is the JSON path, such as "roots[0].children[2]".
    void readNode(const json& j, int parent, const std::string& where) {
        if (!j.is_object()) fault(where, "expected an object for a node");
        if (!j.contains("name")) fault(where, "key 'name' is missing");
        // The name may be a repeat object like any other text, so it is read with text().
        std::wstring name = text(j["name"], where, "key 'name'");
        if (name.empty()) fault(where, "key 'name': a node needs a name");
        const std::string at = where + " '" + narrow(name) + "'";
        // Node names are unique across the whole file, whatever their kind or position in the
        // tree.
        if (const auto it = entryByName_.find(name); it != entryByName_.end())
            fault(at, "the name is already used by " + entries_[it->second].at);
        if (!j.contains("type") || !j["type"].is_string()) fault(at, "key 'type': expected a string");
        const std::string type = j["type"].get<std::string>();
        const auto& table = kinds();
        const auto info = std::find_if(table.begin(), table.end(), [&](const KindInfo& k) { return type == k.name; });
        if (info == table.end())
            fault(at, "key 'type': unknown type '" + type +
                          "' (section, set, calendar, index, parameter, variable, element_parameter, "
                          "string_parameter or procedure)");
        // Allowed keys are the common keys, plus the identifier keys for identifier kinds, plus
        // the kind's own keys; anything else faults.
        std::vector<std::string> allowed = kCommonKeys;
        if (info->identifierType != 0) allowed.insert(allowed.end(), kIdentifierKeys.begin(), kIdentifierKeys.end());
        allowed.insert(allowed.end(), info->keys.begin(), info->keys.end());
        checkKeys(j, at, allowed);

        Node node;
        node.name = name;
        // "node_type" replaces the table's node type with any 32-bit value; it does not change the
        // node's kind.
        node.type = j.contains("node_type") ? static_cast<int>(integer(j["node_type"], at, "key 'node_type'", INT32_MIN, INT32_MAX))
                                            : info->nodeType;
        if (j.contains("type_error"))
            node.typeError = static_cast<int>(integer(j["type_error"], at, "key 'type_error'", INT32_MIN, INT32_MAX));
        if (const json* attributes = optional(j, "attributes")) {
            if (!attributes->is_object()) fault(at, "key 'attributes': expected an object of number: text");
            for (const auto& [key, value] : attributes->items()) {
                char* end = nullptr;
                const long number = std::strtol(key.c_str(), &end, 10);
                // An attribute key must be a decimal number from 1 to INT32_MAX, so "0", "-3", ""
                // and "3a" fault.
                if (key.empty() || *end != '\0' || number <= 0 || number > INT32_MAX)
                    fault(at, "key 'attributes': '" + key + "' is not an attribute number");
                // An index's kSetAttribute is written by buildIndex from the index's "set" key, so
                // the file may not give it directly.
                if (info->kind == Kind::Index && number == kSetAttribute)
                    fault(at, "key 'attributes': attribute 60 of an index comes from its key 'set'");
                node.attributes[static_cast<int>(number)] = text(value, at, "attribute " + key);
            }
        }
        node.parent = parent;
        const int index = static_cast<int>(model_->nodes.size());
        model_->nodes.push_back(std::move(node));
        model_->nodeByName.emplace(name, index);
        // The node goes last among its parent's children: the first child sets firstChild, later
        // ones extend the nextSibling chain, and lastChild always points at the newest, keeping
        // siblings in file order.
        if (parent < 0) {
            model_->roots.push_back(index);
        } else {
            Node& p = model_->nodes[static_cast<std::size_t>(parent)];
            if (p.lastChild < 0) p.firstChild = index;
            else model_->nodes[static_cast<std::size_t>(p.lastChild)].nextSibling = index;
            p.lastChild = index;
        }
        // The entry index equals the node index, since both vectors grow together here.
        entries_.push_back(NodeEntry{index, &j, at, &*info});
        entryByName_.emplace(name, entries_.size() - 1);

        // Children are read depth-first, each with a path extended by ".children[i]".
        if (const json* children = optional(j, "children")) {
            if (!children->is_array()) fault(at, "key 'children': expected an array of nodes");
            for (std::size_t i = 0; i < children->size(); ++i)
                readNode((*children)[i], index, where + ".children[" + std::to_string(i) + "]");
        }
    }

    // The entry of the node a key names, which must be of one of the kinds given.
    const NodeEntry& named(const NodeEntry& s, const char* key, const std::wstring& name, std::initializer_list<Kind> wanted,
                      const char* wantedText) const {
        // Looks the name up among all nodes of the file, then requires its kind to be one of
        // `wanted`; a calendar counts as a set wherever a set is wanted.
        const auto it = entryByName_.find(name);
        if (it == entryByName_.end()) fault(s.at, std::string("key '") + key + "': no node is called '" + narrow(name) + "'");
        const NodeEntry& target = entries_[it->second];
        if (std::find(wanted.begin(), wanted.end(), target.kind->kind) == wanted.end())
            fault(s.at, std::string("key '") + key + "': '" + narrow(name) + "' is not " + wantedText);
        return target;
    }

    // Makes the identifier of node `s` under the node's own name and links node and identifier
    // both ways. "identifier_type" replaces the table's identifier type, and "read_only": true
    // adds kReadOnlyFlag. Node names are unique, so the name map always gets a new entry.
    int newIdentifier(const NodeEntry& s, IdentifierKind kind, int storage) {
        Identifier id;
        id.name = model_->nodes[static_cast<std::size_t>(s.node)].name;
        id.kind = kind;
        id.node = s.node;
        id.type = s.source->contains("identifier_type")
                      ? static_cast<int>(integer((*s.source)["identifier_type"], s.at, "key 'identifier_type'", INT32_MIN, INT32_MAX))
                      : s.kind->identifierType;
        id.storage = storage;
        if (const json* readOnly = optional(*s.source, "read_only")) {
            if (!readOnly->is_boolean()) fault(s.at, "key 'read_only': expected true or false");
            if (readOnly->get<bool>()) id.flags |= kReadOnlyFlag;
        }
        const int index = static_cast<int>(model_->identifiers.size());
        model_->identifierByName.emplace(id.name, index);
        model_->nodes[static_cast<std::size_t>(s.node)].identifier = index;
        model_->identifiers.push_back(std::move(id));
        return index;
    }

    // The element names of a set: an array of texts, or {"prefix", "from", "to", "width"}.
    std::vector<std::wstring> elementNames(const NodeEntry& s) const {
        const json* list = optional(*s.source, "elements");
        std::vector<std::wstring> names;
        if (!list) return names;
        if (list->is_array()) {
            for (std::size_t i = 0; i < list->size(); ++i)
                names.push_back(text((*list)[i], s.at, "key 'elements'[" + std::to_string(i) + "]"));
        } else if (list->is_object()) {
            checkKeys(*list, s.at + ": key 'elements'", {"prefix", "from", "to", "width"});
            const std::wstring prefix = list->contains("prefix") ? text((*list)["prefix"], s.at, "key 'elements'.prefix") : L"";
            const long long from = list->contains("from") ? integer((*list)["from"], s.at, "key 'elements'.from", 0, 1'000'000'000) : 1;
            if (!list->contains("to")) fault(s.at, "key 'elements': a generated list needs 'to'");
            // "to" may range from from − 1 up to from + 10,000,000, so a reversed range faults and
            // at most 10,000,001 names are generated.
            const long long to = integer((*list)["to"], s.at, "key 'elements'.to", from - 1, from + 10'000'000);
            const long long width = list->contains("width") ? integer((*list)["width"], s.at, "key 'elements'.width", 0, 18) : 0;
            for (long long n = from; n <= to; ++n) {
                std::wstring digits = std::to_wstring(n);
                if (static_cast<long long>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), L'0');
                names.push_back(prefix + digits);
            }
        } else {
            fault(s.at, "key 'elements': expected an array of names or a {\"prefix\", \"from\", \"to\", \"width\"} object");
        }
        return names;
    }

    // Depth-first over subset_of with three states: 2 returns at once, 1 means the chain came back
    // to a set still being built. Example: A subset_of B and B subset_of A: A goes to 1, B goes to
    // 1, B reaches A in state 1 and faults; A subset_of A faults the same way.
    void buildSet(std::size_t entryIndex) {
        if (setState_[entryIndex] == 2) return;
        const NodeEntry& s = entries_[entryIndex];
        if (setState_[entryIndex] == 1) fault(s.at, "key 'subset_of': the subsets form a cycle");
        setState_[entryIndex] = 1;
        Model& m = *model_;

        int superset = -1;
        if (const json* of = optional(*s.source, "subset_of")) {
            const std::wstring name = text(*of, s.at, "key 'subset_of'");
            const NodeEntry& parent = named(s, "subset_of", name, {Kind::Set, Kind::Calendar}, "a set");
            // `named` returns a reference into entries_, which no longer grows once building
            // starts, so the pointer difference is the parent's entry index.
            buildSet(static_cast<std::size_t>(&parent - entries_.data()));
            // The superset is fully built by now, so its Model::sets index and elements exist
            // before this set's members are checked.
            superset = m.identifiers[static_cast<std::size_t>(m.nodes[static_cast<std::size_t>(parent.node)].identifier)].set;
        }
        const int identifier = newIdentifier(s, IdentifierKind::Set, Storage::Integer);
        const int set = static_cast<int>(m.sets.size());
        m.sets.emplace_back();
        SetData& data = m.sets.back();
        data.identifier = identifier;
        // A subset shares its superset's root; a root set is its own root.
        data.root = superset < 0 ? set : m.sets[static_cast<std::size_t>(superset)].root;
        data.superset = superset;
        m.identifiers[static_cast<std::size_t>(identifier)].set = set;
        if (superset >= 0) {
            m.sets[static_cast<std::size_t>(superset)].subsets.push_back(set);
            // A subset is reported as IdentifierType::Subset unless the file gives
            // "identifier_type".
            if (!s.source->contains("identifier_type")) m.identifiers[static_cast<std::size_t>(identifier)].type = IdentifierType::Subset;
        }

        // The calendar kind has no "subset_of" key, so a calendar is always a root set, which
        // Model::isCalendar requires.
        if (s.kind->kind == Kind::Calendar) {
            buildCalendar(s, set);
        } else {
            // A root set creates each listed name as a new element of its family. A subset only
            // picks existing elements, and each must belong to its direct superset, not just to
            // the family. A name listed twice in one list faults either way.
            std::set<std::wstring> seen;
            for (const std::wstring& name : elementNames(s)) {
                if (!seen.insert(name).second) fault(s.at, "key 'elements': '" + narrow(name) + "' is listed twice");
                if (superset < 0) {
                    if (name.empty()) fault(s.at, "key 'elements': an element needs a name");
                    m.addMember(set, m.createElement(set, name));
                    continue;
                }
                const int element = m.findElement(set, name);
                if (!element || !m.sets[static_cast<std::size_t>(superset)].contains(element))
                    fault(s.at, "key 'elements': '" + narrow(name) + "' is not an element of '" +
                                    narrow(m.setName(superset)) + "'");
                m.addMember(set, element);
            }
        }
        setState_[entryIndex] = 2;
    }

    // Builds the calendar's description from the required keys begin, unit and count plus an
    // optional format, then creates one element per period in period order, each named by
    // formatting that period's start.
    void buildCalendar(const NodeEntry& s, int set) {
        Model& m = *model_;
        Calendar calendar;
        const json& begin = required(s, "begin");
        const auto start = begin.is_string() ? parseDateTime(begin.get<std::string>()) : std::nullopt;
        if (!start) fault(s.at, "key 'begin': expected a date \"YYYY-MM-DD\" or \"YYYY-MM-DD HH:MM:SS\"");
        calendar.begin = *start;
        const json& unit = required(s, "unit");
        const auto parsedUnit = unit.is_string() ? parseUnit(unit.get<std::string>()) : std::nullopt;
        if (!parsedUnit) fault(s.at, "key 'unit': expected second, minute, hour, day, week, month or year");
        calendar.unit = *parsedUnit;
        // Months and years may not begin after day 28.
        if ((calendar.unit == CalendarUnit::Month || calendar.unit == CalendarUnit::Year) && calendar.begin.day > 28)
            fault(s.at, "key 'begin': a calendar of months or years begins on day 28 or earlier");
        calendar.count = static_cast<int>(integer(required(s, "count"), s.at, "key 'count'", 1, 10'000'000));
        calendar.format = s.source->contains("format") ? text((*s.source)["format"], s.at, "key 'format'") : L"%Y-%m-%d %H:%M:%S";
        // Only the last period's start is checked against the year limit.
        const DateTime last = calendar.periodStart(calendar.count - 1);
        if (!isValid(last)) fault(s.at, "key 'count': the calendar runs past the year 9999");

        // Period names must differ. Example: unit day with format "%Y-%m" gives periods 0 and 1
        // the same name, and the fault names both periods.
        std::unordered_map<std::wstring, int> periodByName;
        for (int period = 0; period < calendar.count; ++period) {
            const auto name = formatDateTime(calendar.format, calendar.periodStart(period));
            if (!name) fault(s.at, "key 'format': only %Y, %m, %d, %H, %M, %S and %% may follow a %");
            if (const auto [it, fresh] = periodByName.emplace(*name, period); !fresh)
                fault(s.at, "key 'format': periods " + std::to_string(it->second) + " and " + std::to_string(period) +
                                " both get the name '" + narrow(*name) + "'");
            const int element = m.createElement(set, *name, period);
            // firstElement records the element of period 0.
            if (period == 0) calendar.firstElement = element;
            m.addMember(set, element);
        }
        // The calendar is stored after all its elements exist, and the set is made read-only
        // whatever "read_only" says.
        m.sets[static_cast<std::size_t>(set)].calendar = std::move(calendar);
        m.identifiers[static_cast<std::size_t>(m.sets[static_cast<std::size_t>(set)].identifier)].flags |= kReadOnlyFlag;
    }

    // An index with no "set" key, or with an empty name, keeps set −1; buildParameter later
    // refuses such an index. The set's name, or an empty text, always becomes the node's
    // kSetAttribute, which is why readNode rejects that attribute.
    void buildIndex(const NodeEntry& s) {
        Model& m = *model_;
        const int identifier = newIdentifier(s, IdentifierKind::Index, Storage::Integer);
        std::wstring setName;
        if (const json* set = optional(*s.source, "set")) setName = text(*set, s.at, "key 'set'");
        if (!setName.empty()) {
            const NodeEntry& target = named(s, "set", setName, {Kind::Set, Kind::Calendar}, "a set");
            m.identifiers[static_cast<std::size_t>(identifier)].set =
                m.identifiers[static_cast<std::size_t>(m.nodes[static_cast<std::size_t>(target.node)].identifier)].set;
        }
        m.nodes[static_cast<std::size_t>(s.node)].attributes[kSetAttribute] = setName;
    }

    // The element of set `set` a text names, or a fault.
    int elementIn(const NodeEntry& s, int set, const json& j, const std::string& what) const {
        const std::wstring name = text(j, s.at, what);
        const int element = model_->findElement(set, name);
        if (!element || !model_->sets[static_cast<std::size_t>(set)].contains(element))
            fault(s.at, what + ": '" + narrow(name) + "' is not an element of '" + narrow(model_->setName(set)) + "'");
        return element;
    }

    // Element and string parameters have fixed storage and cannot take a "storage" key. Parameters
    // and variables default to double, or integer with "storage": "integer". Any other value,
    // including a non-string, faults.
    void buildParameter(const NodeEntry& s) {
        Model& m = *model_;
        int storage = Storage::Double;
        switch (s.kind->kind) {
            case Kind::ElementParameter: storage = Storage::Element; break;
            case Kind::StringParameter: storage = Storage::String; break;
            default:
                if (const json* given = optional(*s.source, "storage")) {
                    const std::string name = given->is_string() ? given->get<std::string>() : "";
                    if (name == "integer") storage = Storage::Integer;
                    else if (name != "double") fault(s.at, "key 'storage': expected \"double\" or \"integer\"");
                }
        }
        const int identifier = newIdentifier(s, IdentifierKind::Parameter, storage);
        std::vector<int> indices;
        if (const json* list = optional(*s.source, "index")) {
            if (!list->is_array()) fault(s.at, "key 'index': expected an array of index names");
            // At most kMaxDimension indices; every index must name a node of kind index whose set
            // was resolved by buildIndex.
            if (list->size() > static_cast<std::size_t>(kMaxDimension))
                fault(s.at, "key 'index': at most " + std::to_string(kMaxDimension) + " indices");
            for (std::size_t i = 0; i < list->size(); ++i) {
                const std::wstring name = text((*list)[i], s.at, "key 'index'[" + std::to_string(i) + "]");
                const NodeEntry& index = named(s, "index", name, {Kind::Index}, "an index");
                const int indexIdentifier = m.nodes[static_cast<std::size_t>(index.node)].identifier;
                if (m.identifiers[static_cast<std::size_t>(indexIdentifier)].set < 0)
                    fault(s.at, "key 'index': index '" + narrow(name) + "' has no set");
                indices.push_back(indexIdentifier);
            }
        }
        // Taken after newIdentifier, the last step here that grows Model::identifiers, so the
        // reference stays valid.
        Identifier& id = m.identifiers[static_cast<std::size_t>(identifier)];
        id.indices = indices;
        id.values = ValueTable(static_cast<int>(indices.size()), storage == Storage::String);
        // Only element storage reads "range", and there it is required; it must name a set or
        // calendar.
        if (storage == Storage::Element) {
            const std::wstring name = text(required(s, "range"), s.at, "key 'range'");
            const NodeEntry& range = named(s, "range", name, {Kind::Set, Kind::Calendar}, "a set");
            id.range = m.identifiers[static_cast<std::size_t>(m.nodes[static_cast<std::size_t>(range.node)].identifier)].set;
        }
        // Values come last because storeValue needs the range set and readValues needs the
        // indices.
        readValues(s, identifier);
    }

    // A scalar (no indices) may only take "value" and an indexed identifier only "values"; giving
    // neither leaves the identifier without values.
    void readValues(const NodeEntry& s, int identifier) {
        Model& m = *model_;
        Identifier& id = m.identifiers[static_cast<std::size_t>(identifier)];
        const int dim = static_cast<int>(id.indices.size());
        const json* value = optional(*s.source, "value");
        const json* values = optional(*s.source, "values");
        if (value && dim > 0) fault(s.at, "key 'value': an indexed identifier takes key 'values'");
        if (values && dim == 0) fault(s.at, "key 'values': a scalar takes key 'value'");
        if (value) {
            // A dimension-0 table has a single row, inserted here with a one-int dummy tuple.
            const int none = 0;
            storeValue(s, id, id.values.insert(&none), *value, "key 'value'");
            return;
        }
        if (!values) return;
        if (!values->is_array()) fault(s.at, "key 'values': expected an array of rows [element, ..., value]");
        // Each row is [element, …, value]. Element p is looked up in the set positionSets gives
        // for position p, so for two indices ["a", "b", 3.5] stores 3.5 at the pair of elements
        // named a and b.
        const std::vector<int> domain = m.positionSets(id);
        std::vector<int> tuple(static_cast<std::size_t>(dim));
        for (std::size_t r = 0; r < values->size(); ++r) {
            const std::string what = "key 'values'[" + std::to_string(r) + "]";
            const json& row = (*values)[r];
            if (!row.is_array() || row.size() != static_cast<std::size_t>(dim) + 1)
                fault(s.at, what + ": expected " + std::to_string(dim) + " element names and a value");
            for (int p = 0; p < dim; ++p)
                tuple[static_cast<std::size_t>(p)] = elementIn(s, domain[static_cast<std::size_t>(p)], row[static_cast<std::size_t>(p)], what);
            // find returns a negative row when the tuple is absent; a tuple given twice faults
            // instead of overwriting.
            if (id.values.find(tuple.data()) >= 0) fault(s.at, what + ": a second value for the same elements");
            storeValue(s, id, id.values.insert(tuple.data()), row[static_cast<std::size_t>(dim)], what);
        }
    }

    // Double storage accepts any JSON number, integers included. Integer storage goes through
    // integer(), so hexadecimal strings work there. Element storage stores the element number
    // after checking membership of the range set. String storage goes to setText.
    void storeValue(const NodeEntry& s, Identifier& id, std::uint32_t row, const json& j, const std::string& what) {
        switch (id.storage) {
            case Storage::Double:
                if (!j.is_number()) fault(s.at, what + ": expected a number");
                id.values.cell(row).number = j.get<double>();
                break;
            case Storage::Integer:
                id.values.cell(row).integer = static_cast<int>(integer(j, s.at, what, INT32_MIN, INT32_MAX));
                break;
            case Storage::Element: id.values.cell(row).integer = elementIn(s, id.range, j, what); break;
            default: id.values.setText(row, text(j, s.at, what));
        }
    }

    void buildProcedure(const NodeEntry& s) {
        Model& m = *model_;
        Procedure procedure;
        procedure.name = m.nodes[static_cast<std::size_t>(s.node)].name;
        procedure.node = s.node;
        // Argument type words are read before the action, because readAssign needs them. Each word
        // is 0..INT32_MAX and may be a hexadecimal string.
        if (const json* arguments = optional(*s.source, "arguments")) {
            if (!arguments->is_array()) fault(s.at, "key 'arguments': expected an array of type words");
            for (std::size_t i = 0; i < arguments->size(); ++i)
                procedure.argumentTypes.push_back(static_cast<int>(
                    integer((*arguments)[i], s.at, "key 'arguments'[" + std::to_string(i) + "]", 0, INT32_MAX)));
        }
        // Without an "action" a procedure keeps Kind::Sum. Each action kind allows only its own
        // keys, checked once "kind" is known.
        if (const json* action = optional(*s.source, "action")) {
            if (!action->is_object() || !action->contains("kind") || !(*action)["kind"].is_string())
                fault(s.at, "key 'action': expected an object with a 'kind' (sum, assign or fail)");
            const std::string kind = (*action)["kind"].get<std::string>();
            const std::string at = s.at + ": key 'action'";
            if (kind == "sum") {
                checkKeys(*action, at, {"kind"});
                procedure.kind = Procedure::Kind::Sum;
            } else if (kind == "assign") {
                checkKeys(*action, at, {"kind", "identifier", "argument"});
                procedure.kind = Procedure::Kind::Assign;
                readAssign(s, *action, procedure);
            } else if (kind == "fail") {
                checkKeys(*action, at, {"kind", "code", "message"});
                procedure.kind = Procedure::Kind::Fail;
                if (!action->contains("code")) fault(s.at, "key 'action': a failing procedure needs a 'code'");
                procedure.code = static_cast<int>(integer((*action)["code"], s.at, "key 'action'.code", INT32_MIN, INT32_MAX));
                // Without a "message", the text names the procedure.
                procedure.message = action->contains("message") ? text((*action)["message"], s.at, "key 'action'.message")
                                                                : L"procedure " + inQuotes(procedure.name) + L" failed";
            } else {
                fault(s.at, "key 'action': unknown kind '" + kind + "' (sum, assign or fail)");
            }
        }
        // Procedures are numbered in file order and linked from their node; they get no
        // identifier.
        const int index = static_cast<int>(m.procedures.size());
        m.nodes[static_cast<std::size_t>(s.node)].procedure = index;
        m.procedureByName.emplace(procedure.name, index);
        m.procedures.push_back(std::move(procedure));
    }

    // The target must be an identifier of kind Parameter with no indices; that includes scalar
    // variables, element parameters and string parameters. All identifiers exist by now because
    // procedures are built in the last pass.
    void readAssign(const NodeEntry& s, const json& action, Procedure& procedure) const {
        const Model& m = *model_;
        if (!action.contains("identifier")) fault(s.at, "key 'action': an assigning procedure needs an 'identifier'");
        const std::wstring name = text(action["identifier"], s.at, "key 'action'.identifier");
        const auto it = m.identifierByName.find(name);
        if (it == m.identifierByName.end() || m.identifiers[static_cast<std::size_t>(it->second)].kind != IdentifierKind::Parameter ||
            !m.identifiers[static_cast<std::size_t>(it->second)].indices.empty())
            fault(s.at, "key 'action'.identifier: '" + narrow(name) + "' is not a scalar parameter");
        procedure.target = it->second;
        // With no argument types, last is −1, so an assigning procedure needs at least one
        // argument. "argument" defaults to 0 and must lie in 0..last.
        const long long last = static_cast<long long>(procedure.argumentTypes.size()) - 1;
        if (last < 0) fault(s.at, "key 'action': an assigning procedure needs an argument");
        procedure.argument = action.contains("argument")
                                 ? static_cast<int>(integer(action["argument"], s.at, "key 'action'.argument", 0, last))
                                 : 0;
        // Only the low four bits of the type word are compared with the target's storage; for
        // example, 0x12 and 0x02 both give 2.
        const int given = procedure.argumentTypes[static_cast<std::size_t>(procedure.argument)] & 0xF;
        const int storage = m.identifiers[static_cast<std::size_t>(procedure.target)].storage;
        // Double and integer may be assigned to each other; any other pair must match exactly.
        const bool numeric = (given == Storage::Double || given == Storage::Integer) &&
                             (storage == Storage::Double || storage == Storage::Integer);
        if (!numeric && given != storage)
            fault(s.at, "key 'action': argument " + std::to_string(procedure.argument) + " of storage " +
                            std::to_string(given) + " cannot be assigned to '" + narrow(name) + "' of storage " +
                            std::to_string(storage));
    }

    std::string origin_;
    std::unique_ptr<Model> model_;
    std::vector<NodeEntry> entries_;
    std::unordered_map<std::wstring, std::size_t> entryByName_;
    // Used only by buildSet to order supersets first and to detect subset_of cycles.
    std::vector<int> setState_;  // 0 not built, 1 being built, 2 built
};

}  // namespace

// Builds the Model from `text`; `origin` prefixes every fault message.
std::unique_ptr<Model> loadModelText(const std::string& text, const std::string& origin) {
    json doc;
    try {
        // The callback throws the Failure itself once the depth passes kMaxNesting, which keeps
        // the recursive reading of nodes and texts shallow. Because that Failure is not a
        // parse_error, it passes through the catch below unchanged. Returning true keeps every
        // value.
        doc = json::parse(text, [&](int depth, json::parse_event_t, json&) {
            if (depth > kMaxNesting)
                fail(Code::ModelFile, widen(origin + ": nested deeper than " + std::to_string(kMaxNesting) + " levels"));
            return true;
        });
    } catch (const json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without the tag.
        std::string what = e.what();
        // The "[json.exception…] " tag is stripped only when the message starts with it and
        // contains "] "; otherwise the message is kept whole.
        if (const auto tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
            what.erase(0, tag + 2);
        fail(Code::ModelFile, widen(origin + ": " + what));
    }
    // The Loader is a temporary, so a fault while building also releases the partly built Model.
    return Loader(origin).load(doc);
}

std::unique_ptr<Model> loadModelFile(const std::string& path) {
    const std::string origin = "model file '" + path + "'";
    // Binary mode passes the file's bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(Code::ModelFile, widen(origin + ": cannot be opened: " + std::strerror(errno)));
    // A directory opens, then reads as nothing: say so rather than report an empty file's parse error.
    std::error_code ec;
    // Checked after the open succeeds, because opening a directory can succeed; EISDIR supplies
    // the matching system text.
    if (std::filesystem::is_directory(path, ec)) fail(Code::ModelFile, widen(origin + ": cannot be read: " + std::strerror(EISDIR)));
    std::ostringstream content;
    content << in.rdbuf();
    // bad() reports a read error while copying; reaching the end of the file is not one.
    if (in.bad()) fail(Code::ModelFile, widen(origin + ": cannot be read: " + std::strerror(errno)));
    return loadModelText(content.str(), origin);
}

// The whole command line, with spaces, tabs, carriage returns and line feeds trimmed from both
// ends, is the path; it is not split into words. Example: "  models/a.json\r\n" gives
// "models/a.json", while an empty or all-blank line faults.
std::string modelPathOfCommand(std::wstring_view commandLine) {
    std::string path = narrow(commandLine);
    const auto first = path.find_first_not_of(" \t\r\n");
    path = first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of(" \t\r\n") - first + 1);
    if (path.empty()) fail(Code::ModelFile, L"empty project command: expected the path of a model file");
    return path;
}

}  // namespace standin
