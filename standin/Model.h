#pragma once
// The in-memory model: the model-editor tree, identifiers, sets with their elements, values and
// procedures, with the rules every engine operation enforces. Operations that fail throw
// Failure (Records.h) and change nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Calendar.h"
#include "Records.h"
#include "ValueTable.h"

namespace standin {

// Names looked up by view: a look-up builds no string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::wstring_view text) const noexcept { return std::hash<std::wstring_view>{}(text); }
};
template <class T>
using TextMap = std::unordered_map<std::wstring, T, TextHash, std::equal_to<>>;

struct Node {
    std::wstring name;
    int type = 0;
    int typeError = 0;  // non-zero: reading the node type fails with this code
    int parent = -1, firstChild = -1, lastChild = -1, nextSibling = -1;
    std::map<int, std::wstring> attributes;
    int identifier = -1;  // Model::identifiers
    int procedure = -1;   // Model::procedures
};

// Element numbers are 1-based indices into Model::elements: positive, unique model-wide and in
// creation order. An element belongs to the family of one root set for good, member or not.
struct Element {
    int rootSet;
    int period;  // calendar elements: their period; -1 otherwise
    std::wstring name;
};

struct SetData {
    int identifier = -1;
    int root = -1;       // Model::sets index of the root set (itself for a root set)
    int superset = -1;   // direct superset; -1 for a root set
    std::vector<int> subsets;
    std::vector<int> members;                // ascending element numbers
    std::vector<std::uint8_t> memberFlag;    // by element number
    TextMap<int> byName;  // root sets: every element of the family
    std::optional<Calendar> calendar;               // root sets only

    bool contains(int element) const {
        return element > 0 && static_cast<std::size_t>(element) < memberFlag.size() && memberFlag[element];
    }
};

enum class IdentifierKind { Set, Index, Parameter };

struct Identifier {
    std::wstring name;
    IdentifierKind kind = IdentifierKind::Parameter;
    int node = -1;
    int type = 0;      // reported identifier type (the model file may override it)
    int storage = 0;
    int flags = 0;     // kReadOnlyFlag for read-only identifiers (and calendars)
    std::vector<int> indices;  // parameters: the index identifiers, one per position
    int set = -1;              // sets and indices: Model::sets index (-1: an index without set)
    int range = -1;            // element parameters: Model::sets index of the range set
    ValueTable values;         // parameters
    std::uint32_t version = 0;
};

struct Procedure {
    enum class Kind { Sum, Assign, Fail };
    std::wstring name;
    int node = -1;
    std::vector<int> argumentTypes;
    Kind kind = Kind::Sum;
    int target = -1;    // Assign: the scalar identifier
    int argument = 0;   // Assign: the argument position, from 0
    int code = 0;       // Fail
    std::wstring message;
};

class Model {
public:
    std::vector<Node> nodes;
    std::vector<int> roots;
    std::vector<Identifier> identifiers;
    std::vector<SetData> sets;
    std::vector<Element> elements;  // element e at elements[e - 1]
    std::vector<Procedure> procedures;
    TextMap<int> nodeByName;  // names are unique model-wide
    TextMap<int> identifierByName;
    TextMap<int> procedureByName;

    // --- building (model file, fill) ---
    int createElement(int rootSet, std::wstring_view name, int period = -1);
    void addMember(int set, int element);
    void touch(Identifier& id) { id.version = ++clock_; }

    // --- identifiers ---
    // The identifier of that name; a procedure's or a section's name fails as the wrong kind.
    int identifierNamed(std::wstring_view name) const;
    int dimension(const Identifier& id) const;
    // The identifier whose data a handle reaches: an index stands for its set.
    int dataIdentifier(int identifier) const;
    // The set an identifier stands for as a set (a set, or an index's set).
    int setOf(int identifier) const;
    // Per position, the set an element must belong to.
    std::vector<int> positionSets(const Identifier& id) const;
    int flagsOf(int identifier) const;  // own flags, an index adding those of its set
    // The identifiers a domain query hands out set handles for, one per position: the declaration
    // domain, or with `root` the root sets of its sets.
    std::vector<int> domainIdentifiers(int identifier, bool root) const;
    const std::wstring& setName(int set) const { return identifiers[sets[set].identifier].name; }

    // --- elements ---
    int findElement(int set, std::wstring_view name) const;  // in the set's family; 0 when none
    int elementNumber(int set, std::wstring_view name, int mode, int handleFlags, bool& created);
    int addElement(int set, std::wstring_view name, int handleFlags);
    void addElementsRecursive(int set, int count, const int* elementNumbers, int handleFlags);
    int nameToElement(int set, std::wstring_view name) const;
    const std::wstring& elementName(int set, int element) const;
    const std::wstring& ordinalName(int set, int ordinal) const;
    std::wstring elementLabel(int element) const;  // 3 ('Paris') or, for an unknown number, 3

    // --- values (identifier = a data identifier, see dataIdentifier) ---
    int card(int identifier) const;
    void retrieve(int identifier, const int* tuple, ValueRecord& out) const;
    void writeValue(const Identifier& id, std::uint32_t row, ValueRecord& out) const;
    void assign(int identifier, int handleFlags, int count, const int* tuples, const ValueRecord* values);
    void empty(int identifier, int handleFlags);
    // The first `rows` tuples of the index product in ascending order, with generated values.
    void fill(int identifier, long long rows);

    // --- calendars ---
    bool isCalendar(int set) const { return sets[set].root == set && sets[set].calendar.has_value(); }
    DateTime elementToDate(int set, int element) const;
    // 0 for an instant outside the calendar or outside the set.
    int dateToElement(int set, const DateTime& t) const;

private:
    void requireWritable(int set, int handleFlags) const;
    void assignMembership(int set, int count, const int* tuples, const ValueRecord* values);
    void removeMembers(int set, const std::vector<std::uint8_t>* drop);
    void purge(int rootSet);
    const Calendar& calendarOf(int set) const;
    std::wstring tupleText(const Identifier& id, const int* tuple) const;

    std::uint32_t clock_ = 0;
};

}  // namespace standin
