/*
 * Keeps a model of elements, sets and identifiers, and runs the checked lookups and changes made
 * on it. Elements are numbered from 1 and named in their root set's name map. Each set holds a
 * sorted member list plus a flag vector indexed by element number. Parameters keep their values in
 * a table keyed by element tuples. Every change first validates its whole input and the read-only
 * flags, then mutates and calls touch on each identifier it changed. Removing members cascades
 * into subsets, and purge then drops parameter values that lost their tuple or element value.
 * Calendars map elements to periods through the root set's calendar.
 */
#include "Model.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

namespace standin {

namespace {

std::wstring number(long long value) { return std::to_wstring(value); }

// " (row 7)" when a call carries several rows, nothing for a single one.
std::wstring rowText(int row, int count) { return count > 1 ? L" (row " + number(row) + L")" : std::wstring(); }

// Formats the fields zero-padded as year-month-day hour:minute:second, so an invalid date can be
// shown in its error message.
std::wstring dateText(const DateTime& t) {
    wchar_t buffer[96];
    std::swprintf(buffer, 96, L"%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buffer;
}

const int kNoTuple = 0;  // the key of a scalar, which has no positions

}  // namespace

// --- building ---

int Model::createElement(int rootSet, std::wstring_view name, int period) {
    // Element numbers are 1-based: the number is the vector size after the push, so the first
    // element is 1 and lives at elements[0].
    elements.push_back(Element{rootSet, period, std::wstring(name)});
    const int element = static_cast<int>(elements.size());
    // emplace leaves an existing mapping in place if the name is already registered.
    sets[rootSet].byName.emplace(elements.back().name, element);
    return element;
}

void Model::addMember(int set, int element) {
    SetData& s = sets[set];
    if (s.contains(element)) return;
    // Grows the flags to cover every element number made so far, with index 0 unused; with 5
    // elements the vector has size 6.
    if (s.memberFlag.size() <= static_cast<std::size_t>(element)) s.memberFlag.resize(elements.size() + 1, 0);
    s.memberFlag[element] = 1;
    // New elements carry the highest numbers, so the common case appends.
    if (s.members.empty() || element > s.members.back()) s.members.push_back(element);
    else s.members.insert(std::lower_bound(s.members.begin(), s.members.end(), element), element);
}

// --- identifiers ---

int Model::identifierNamed(std::wstring_view name) const {
    const auto it = identifierByName.find(name);
    if (it != identifierByName.end()) return it->second;
    if (procedureByName.contains(name)) fail(Code::WrongKind, inQuotes(name) + L" is a procedure, not an identifier");
    if (nodeByName.contains(name)) fail(Code::WrongKind, inQuotes(name) + L" is a section, not an identifier");
    fail(Code::UnknownIdentifier, L"unknown identifier " + inQuotes(name));
}

// A parameter has one position per index, so a scalar has 0. Sets and indices are keyed by a
// single element.
int Model::dimension(const Identifier& id) const {
    return id.kind == IdentifierKind::Parameter ? static_cast<int>(id.indices.size()) : 1;
}

int Model::dataIdentifier(int identifier) const {
    // An index has no data of its own; its data lives with the identifier of its set.
    return identifiers[identifier].kind == IdentifierKind::Index ? sets[setOf(identifier)].identifier : identifier;
}

int Model::setOf(int identifier) const {
    const Identifier& id = identifiers[identifier];
    if (id.kind == IdentifierKind::Parameter) fail(Code::WrongKind, inQuotes(id.name) + L" is not a set");
    if (id.set < 0) fail(Code::WrongKind, L"index " + inQuotes(id.name) + L" has no set");
    return id.set;
}

std::vector<int> Model::positionSets(const Identifier& id) const {
    if (id.kind != IdentifierKind::Parameter) {
        const SetData& s = sets[id.set];
        // A set's or index's element must come from the superset when there is one, otherwise from
        // the set itself.
        return {s.superset >= 0 ? s.superset : id.set};
    }
    std::vector<int> domain;
    domain.reserve(id.indices.size());
    for (const int index : id.indices) domain.push_back(identifiers[index].set);
    return domain;
}

int Model::flagsOf(int identifier) const {
    const Identifier& id = identifiers[identifier];
    // An index also reports its set's flags, so a read-only set shows as read-only through its
    // indices.
    if (id.kind == IdentifierKind::Index && id.set >= 0) return id.flags | identifiers[sets[id.set].identifier].flags;
    return id.flags;
}

// A parameter's declaration domain is its indices, an index's its set, a set's its superset (a
// root: itself).
std::vector<int> Model::domainIdentifiers(int identifier, bool root) const {
    // With root set, each position's set is replaced by its root before mapping to an identifier;
    // for p(i,j) that yields the identifiers of the root sets of i's and j's sets.
    const Identifier& id = identifiers[static_cast<std::size_t>(identifier)];
    if (id.kind == IdentifierKind::Parameter && !root) return id.indices;
    std::vector<int> domain;  // Model::sets, one per position
    if (id.kind == IdentifierKind::Parameter) {
        for (const int index : id.indices) domain.push_back(identifiers[static_cast<std::size_t>(index)].set);
    } else {
        const int set = setOf(identifier);
        const int superset = sets[static_cast<std::size_t>(set)].superset;
        // Only a set moves up to its superset; an index stays with its own set.
        domain.push_back(id.kind == IdentifierKind::Set && superset >= 0 ? superset : set);
    }
    std::vector<int> chosen;
    for (const int set : domain) {
        const int s = root ? sets[static_cast<std::size_t>(set)].root : set;
        chosen.push_back(sets[static_cast<std::size_t>(s)].identifier);
    }
    return chosen;
}

// --- elements ---

int Model::findElement(int set, std::wstring_view name) const {
    // Names live only in the root set's map, so this finds elements that are not members of set
    // itself. 0 means unknown, since numbers start at 1, and callers check membership themselves.
    const auto& byName = sets[sets[set].root].byName;
    const auto it = byName.find(name);
    return it == byName.end() ? 0 : it->second;
}

std::wstring Model::elementLabel(int element) const {
    // Numbers outside 1..size are shown bare, so error messages can name a bad number without
    // indexing out of the vector.
    if (element >= 1 && static_cast<std::size_t>(element) <= elements.size())
        return number(element) + L" (" + inQuotes(elements[element - 1].name) + L")";
    return number(element);
}

void Model::requireWritable(int set, int handleFlags) const {
    const Identifier& id = identifiers[sets[set].identifier];
    // Either the identifier's own flags or the caller's handle flags can make the set read-only.
    if (!((id.flags | handleFlags) & kReadOnlyFlag)) return;
    if (isCalendar(set)) fail(Code::ReadOnly, L"calendar " + inQuotes(id.name) + L" is read-only: its periods are fixed");
    fail(Code::ReadOnly, L"set " + inQuotes(id.name) + L" is read-only");
}

int Model::elementNumber(int set, std::wstring_view name, int mode, int handleFlags, bool& created) {
    if (mode != 0 && mode != 1)
        fail(Code::InvalidArgument, L"element number mode " + number(mode) + L" is neither 0 (look up) nor 1 (create)");
    const int root = sets[set].root;
    const int element = findElement(set, name);
    created = false;
    // Membership is tested in the root set, not in set itself.
    if (element && sets[root].contains(element)) return element;
    if (mode == 0) fail(Code::UnknownElement, inQuotes(name) + L" is not an element of set " + inQuotes(setName(root)));
    if (name.empty()) fail(Code::InvalidArgument, L"empty element name for set " + inQuotes(setName(root)));
    // The set is checked with the handle's flags, while the root is checked with its own flags
    // only.
    requireWritable(set, handleFlags);
    requireWritable(root, 0);
    // A name still in the map but no longer a member gets its old number back rather than a new
    // element.
    const int made = element ? element : createElement(root, name);
    addMember(root, made);
    touch(identifiers[sets[root].identifier]);
    created = true;
    return made;
}

// Read-only sets refuse changes; adding what is already there changes nothing.
int Model::addElement(int set, std::wstring_view name, int handleFlags) {
    const SetData& s = sets[set];
    int element = findElement(set, name);
    // A subset cannot create names: the element must already be a member of its superset.
    if (s.superset >= 0 && (!element || !sets[s.superset].contains(element)))
        fail(Code::UnknownElement, inQuotes(name) + L" is not an element of " + inQuotes(setName(s.superset)) +
                                       L", the superset of " + inQuotes(setName(set)));
    if (element && s.contains(element)) return element;
    requireWritable(set, handleFlags);
    if (!element) {
        if (name.empty()) fail(Code::InvalidArgument, L"empty element name for set " + inQuotes(setName(set)));
        // This is reached only for a set without a superset, so the new name goes into that set's
        // own name map.
        element = createElement(set, name);
    }
    addMember(set, element);
    touch(identifiers[s.identifier]);
    return element;
}

void Model::addElementsRecursive(int set, int count, const int* elementNumbers, int handleFlags) {
    if (count < 0) fail(Code::InvalidArgument, L"negative element count " + number(count));
    if (count > 0 && !elementNumbers) fail(Code::InvalidArgument, L"null element list");
    const int root = sets[set].root;
    for (int i = 0; i < count; ++i) {
        const int e = elementNumbers[i];
        // All numbers are checked against the root before anything is added, so a bad entry leaves
        // every set unchanged.
        if (e < 1 || static_cast<std::size_t>(e) > elements.size() || elements[e - 1].rootSet != root)
            fail(Code::UnknownElement, L"element " + elementLabel(e) + rowText(i, count) + L" does not belong to set " +
                                           inQuotes(setName(set)));
    }
    // Only the sets that would grow must be writable: a subset of a calendar takes its periods.
    for (int s = set, flags = handleFlags; s >= 0; s = sets[s].superset, flags = 0)
        if (std::any_of(elementNumbers, elementNumbers + count, [&](int e) { return !sets[s].contains(e); }))
            requireWritable(s, flags);
    // Adds to set, then to each superset up the chain; only sets that actually grew are touched.
    for (int s = set; s >= 0; s = sets[s].superset) {
        const std::size_t before = sets[s].members.size();
        for (int i = 0; i < count; ++i) addMember(s, elementNumbers[i]);
        if (sets[s].members.size() != before) touch(identifiers[sets[s].identifier]);
    }
}

int Model::nameToElement(int set, std::wstring_view name) const {
    const int element = findElement(set, name);
    // Unlike findElement, this requires membership of set itself.
    if (!element || !sets[set].contains(element))
        fail(Code::UnknownElement, inQuotes(name) + L" is not an element of set " + inQuotes(setName(set)));
    return element;
}

const std::wstring& Model::elementName(int set, int element) const {
    if (!sets[set].contains(element))
        fail(Code::UnknownElement, L"element " + elementLabel(element) + L" is not in set " + inQuotes(setName(set)));
    return elements[element - 1].name;
}

const std::wstring& Model::ordinalName(int set, int ordinal) const {
    const auto& members = sets[set].members;
    if (ordinal < 1 || static_cast<std::size_t>(ordinal) > members.size())
        fail(Code::UnknownElement, L"ordinal " + number(ordinal) + L" is outside 1.." + number(members.size()) +
                                       L" of set " + inQuotes(setName(set)));
    // Members are sorted by element number, so ordinal k is the k-th smallest number; with members
    // {4, 9, 12}, ordinal 2 gives the name of element 9.
    return elements[members[ordinal - 1] - 1].name;
}

// --- values ---

int Model::card(int identifier) const {
    const Identifier& id = identifiers[identifier];
    // A parameter counts its stored rows, a set or index its set's members.
    return id.kind == IdentifierKind::Parameter ? static_cast<int>(id.values.rows())
                                                : static_cast<int>(sets[id.set].members.size());
}

std::wstring Model::tupleText(const Identifier& id, const int* tuple) const {
    std::wstring text = L"(";
    for (int p = 0; p < dimension(id); ++p) {
        if (p) text += L", ";
        const int e = tuple[p];
        // Invalid numbers print as digits, e.g. "(a, 17)".
        text += e >= 1 && static_cast<std::size_t>(e) <= elements.size() ? elements[e - 1].name : number(e);
    }
    return text + L")";
}

void Model::writeValue(const Identifier& id, std::uint32_t row, ValueRecord& out) const {
    switch (id.storage) {
        case Storage::Double: out.doubleValue = id.values.cell(row).number; break;
        case Storage::String: writeText(out.stringValue, id.values.text(row)); break;
        default:  // integers and element numbers: the int, the rest of the first eight bytes zero
            std::memset(&out, 0, sizeof(double));
            out.intValue = id.values.cell(row).integer;
    }
}

void Model::retrieve(int identifier, const int* tuple, ValueRecord& out) const {
    const Identifier& id = identifiers[identifier];
    const int dim = dimension(id);
    if (dim > 0 && !tuple) fail(Code::InvalidArgument, L"null tuple for " + inQuotes(id.name));
    // A set answers membership: present gives 1, while absent fails with NoValue instead of
    // returning 0.
    if (id.kind == IdentifierKind::Set) {
        if (!sets[id.set].contains(tuple[0]))
            fail(Code::NoValue, inQuotes(id.name) + L" has no element " + elementLabel(tuple[0]));
        std::memset(&out, 0, sizeof(double));
        out.intValue = 1;
        return;
    }
    // A scalar looks up its single row under the one-int kNoTuple key.
    const std::int64_t row = id.values.find(dim ? tuple : &kNoTuple);
    if (row < 0) fail(Code::NoValue, inQuotes(id.name) + L" has no value" + (dim ? L" at " + tupleText(id, tuple) : L""));
    writeValue(id, static_cast<std::uint32_t>(row), out);
}

void Model::assign(int identifier, int handleFlags, int count, const int* tuples, const ValueRecord* values) {
    Identifier& id = identifiers[identifier];
    if (count < 0) fail(Code::InvalidArgument, L"negative row count " + number(count));
    // An empty batch returns before the null and read-only checks, so it succeeds even on a
    // read-only identifier.
    if (count == 0) return;
    if (!values) fail(Code::InvalidArgument, L"null values for " + inQuotes(id.name));
    const int dim = dimension(id);
    if (dim > 0 && !tuples) fail(Code::InvalidArgument, L"null tuples for " + inQuotes(id.name));
    if ((id.flags | handleFlags) & kReadOnlyFlag) fail(Code::ReadOnly, inQuotes(id.name) + L" is read-only");
    if (id.kind == IdentifierKind::Set) return assignMembership(id.set, count, tuples, values);

    // Check every row before the first is stored: a batch goes in whole or not at all.
    const std::vector<int> domain = positionSets(id);
    for (int r = 0; r < count; ++r) {
        // Tuples are one flat array with dim ints per row; with dim 2, row 3 starts at tuples[6].
        const int* t = tuples + static_cast<std::size_t>(r) * dim;
        for (int p = 0; p < dim; ++p)
            if (!sets[domain[p]].contains(t[p]))
                fail(Code::OutsideDomain, L"element " + elementLabel(t[p]) + L" at position " + number(p + 1) +
                                              rowText(r, count) + L" is not in set " + inQuotes(setName(domain[p])) +
                                              L" of " + inQuotes(id.name));
        const ValueRecord& v = values[r];
        // Element-valued parameters accept only members of their range set.
        if (id.storage == Storage::Element && !sets[id.range].contains(v.intValue))
            fail(Code::OutsideRange, L"value " + elementLabel(v.intValue) + rowText(r, count) +
                                         L" is not an element of " + inQuotes(setName(id.range)) + L", the range of " +
                                         inQuotes(id.name));
        if (id.storage == Storage::String && !v.stringValue.text)
            fail(Code::InvalidArgument, L"null text" + rowText(r, count) + L" for " + inQuotes(id.name));
    }
    for (int r = 0; r < count; ++r) {
        // Storing starts only after the loop above has accepted every row.
        const std::uint32_t row = id.values.insert(dim ? tuples + static_cast<std::size_t>(r) * dim : &kNoTuple);
        const ValueRecord& v = values[r];
        switch (id.storage) {
            case Storage::Double: id.values.cell(row).number = v.doubleValue; break;
            case Storage::String: id.values.setText(row, v.stringValue.text); break;
            default: id.values.cell(row).integer = v.intValue;
        }
    }
    touch(id);
}

void Model::assignMembership(int set, int count, const int* tuples, const ValueRecord* values) {
    const SetData& s = sets[set];
    for (int r = 0; r < count; ++r) {
        const int e = tuples[r];
        // Each row is a single element number, and it must belong to the set's root.
        if (e < 1 || static_cast<std::size_t>(e) > elements.size() || elements[e - 1].rootSet != s.root)
            fail(Code::UnknownElement, L"element " + elementLabel(e) + rowText(r, count) + L" does not belong to set " +
                                           inQuotes(setName(set)));
        // Only additions need superset membership; a zero value means removal and is always
        // allowed for a root element.
        if (values[r].intValue != 0 && s.superset >= 0 && !sets[s.superset].contains(e))
            fail(Code::OutsideDomain, L"element " + elementLabel(e) + rowText(r, count) + L" is not in " +
                                          inQuotes(setName(s.superset)) + L", the superset of " + inQuotes(setName(set)));
    }
    // Rows apply in order: the last row for an element decides its membership.
    std::vector<std::uint8_t> drop;
    // Rows (7,1),(7,0) add 7 and then mark it dropped, so it leaves. Rows (7,0),(7,1) mark it and
    // then clear the mark, so it stays.
    for (int r = 0; r < count; ++r) {
        const int e = tuples[r];
        if (values[r].intValue != 0) {
            addMember(set, e);
            // When drop is shorter than e, e was never marked, so there is nothing to clear.
            if (static_cast<std::size_t>(e) < drop.size()) drop[e] = 0;
        } else {
            if (drop.size() <= static_cast<std::size_t>(e)) drop.resize(elements.size() + 1, 0);
            drop[e] = 1;
        }
    }
    // Removal cascades into subsets, and purge then drops values that referred to the removed
    // elements.
    if (std::find(drop.begin(), drop.end(), 1) != drop.end()) {
        removeMembers(set, &drop);
        purge(s.root);
    }
    touch(identifiers[s.identifier]);
}

// Leaving a set means leaving its subsets too. A read-only subset follows its superset: read-only
// guards direct changes only.
void Model::removeMembers(int set, const std::vector<std::uint8_t>* drop) {
    // Subsets are emptied first, so no subset ever holds an element its superset has lost.
    for (const int subset : sets[set].subsets) removeMembers(subset, drop);
    SetData& s = sets[set];
    // A null drop removes every member.
    const auto leaves = [&](int e) { return !drop || (static_cast<std::size_t>(e) < drop->size() && (*drop)[e]); };
    const auto kept = std::remove_if(s.members.begin(), s.members.end(), [&](int e) {
        if (!leaves(e)) return false;
        // The member flag is cleared inside the predicate, which remove_if applies exactly once
        // per member.
        s.memberFlag[e] = 0;
        return true;
    });
    // Nothing left, so nothing is touched.
    if (kept == s.members.end()) return;
    s.members.erase(kept, s.members.end());
    touch(identifiers[s.identifier]);
}

// Values whose tuple or element value left its set go with it.
void Model::purge(int rootSet) {
    for (Identifier& id : identifiers) {
        if (id.kind != IdentifierKind::Parameter || id.values.rows() == 0) continue;
        const std::vector<int> domain = positionSets(id);
        // An identifier is only scanned if its range or one of its position sets shares rootSet.
        const bool rangeInvolved = id.range >= 0 && sets[id.range].root == rootSet;
        if (!rangeInvolved && std::none_of(domain.begin(), domain.end(), [&](int s) { return sets[s].root == rootSet; }))
            continue;
        const std::uint32_t before = id.values.rows();
        // A row is kept only if every key position is still a member and an element value is still
        // in its range.
        id.values.retain([&](std::uint32_t row) {
            const int* key = id.values.key(row);
            for (std::size_t p = 0; p < domain.size(); ++p)
                if (!sets[domain[p]].contains(key[p])) return false;
            return !rangeInvolved || sets[id.range].contains(id.values.cell(row).integer);
        });
        if (id.values.rows() != before) touch(id);
    }
}

void Model::empty(int identifier, int handleFlags) {
    Identifier& id = identifiers[identifier];
    if (id.kind == IdentifierKind::Set) {
        requireWritable(id.set, handleFlags);
        // Emptying a set also empties its subsets, and purge then removes the values that depended
        // on them.
        removeMembers(id.set, nullptr);
        purge(sets[id.set].root);
    } else {
        if ((id.flags | handleFlags) & kReadOnlyFlag) fail(Code::ReadOnly, inQuotes(id.name) + L" is read-only");
        // Non-set identifiers just lose all stored values, with no cascade.
        id.values.clear();
    }
    touch(id);
}

void Model::fill(int identifier, long long rows) {
    Identifier& id = identifiers[identifier];
    if (id.kind != IdentifierKind::Parameter) fail(Code::WrongKind, inQuotes(id.name) + L" is not a parameter");
    if (rows < 0) fail(Code::InvalidArgument, L"negative row count " + number(rows));
    // Fills a parameter with generated values on the first rows tuples of its index product,
    // replacing what it held.
    const std::vector<int> domain = positionSets(id);
    const int dim = static_cast<int>(domain.size());
    long long product = 1;
    for (const int s : domain) {
        const auto size = static_cast<long long>(sets[s].members.size());
        // The product saturates at LLONG_MAX instead of overflowing; any empty set makes it 0,
        // which allows 0 rows only. A scalar has product 1.
        product = size != 0 && product > LLONG_MAX / size ? LLONG_MAX : product * size;
    }
    if (rows > product)
        fail(Code::InvalidArgument, inQuotes(id.name) + L" has " + number(product) + L" tuples in its index product, not " +
                                        number(rows));
    // Row numbers are uint32, so the count must stay below UINT32_MAX.
    if (rows > UINT32_MAX - 1) fail(Code::InvalidArgument, L"too many rows for " + inQuotes(id.name));
    const std::vector<int>* range = id.storage == Storage::Element ? &sets[id.range].members : nullptr;
    // Element values cycle through the range, so a non-empty fill needs at least one range member.
    if (range && range->empty() && rows > 0) fail(Code::InvalidArgument, L"the range of " + inQuotes(id.name) + L" is empty");

    id.values.clear();
    id.values.reserve(static_cast<std::size_t>(rows));
    std::vector<std::size_t> position(dim, 0);
    std::vector<int> tuple(dim);
    for (long long r = 0; r < rows; ++r) {
        for (int p = 0; p < dim; ++p) tuple[p] = sets[domain[p]].members[position[p]];
        const std::uint32_t row = id.values.insert(dim ? tuple.data() : &kNoTuple);
        switch (id.storage) {
            // Generated values depend on the row number r: r + 0.5, r, the range member at r
            // modulo its size (range {5, 8} gives 5, 8, 5), or the text "v" followed by r.
            case Storage::Double: id.values.cell(row).number = static_cast<double>(r) + 0.5; break;
            case Storage::Integer: id.values.cell(row).integer = static_cast<int>(r); break;
            case Storage::Element:
                id.values.cell(row).integer = (*range)[static_cast<std::size_t>(r) % range->size()];
                break;
            case Storage::String: {
                wchar_t text[32];
                const int n = std::swprintf(text, 32, L"v%lld", r);
                id.values.setText(row, std::wstring_view(text, static_cast<std::size_t>(n)));
                break;
            }
        }
        // With sets of 2 and 3 members, 4 rows give (a1,b1), (a1,b2), (a1,b3), (a2,b1).
        for (int p = dim - 1; p >= 0; --p) {  // odometer: the last position turns fastest
            if (++position[p] < sets[domain[p]].members.size()) break;
            position[p] = 0;
        }
    }
    touch(id);
}

// --- calendars ---

const Calendar& Model::calendarOf(int set) const {
    // The calendar is stored on the root, so all of its subsets share it.
    const SetData& root = sets[sets[set].root];
    if (!root.calendar) fail(Code::NotCalendar, L"set " + inQuotes(setName(set)) + L" is not a calendar");
    return *root.calendar;
}

DateTime Model::elementToDate(int set, int element) const {
    const Calendar& calendar = calendarOf(set);
    if (!sets[set].contains(element))
        fail(Code::UnknownElement, L"element " + elementLabel(element) + L" is not in set " + inQuotes(setName(set)));
    // Returns the start of the period stored with the element.
    return calendar.periodStart(elements[element - 1].period);
}

int Model::dateToElement(int set, const DateTime& t) const {
    const Calendar& calendar = calendarOf(set);
    if (!isValid(t)) fail(Code::InvalidDate, L"invalid date " + dateText(t));
    const int period = calendar.periodOf(t);
    // A date outside the calendar's periods gives 0, which is not an error.
    if (period < 0) return 0;
    // Calendar elements carry consecutive numbers from firstElement; with firstElement 40, period
    // 3 is element 43.
    const int element = calendar.firstElement + period;
    // A subset that lacks that period gives 0.
    return sets[set].contains(element) ? element : 0;
}

}  // namespace standin
