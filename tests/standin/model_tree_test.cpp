// The sample model as the model walk sees it: roots, children, names, node types, attributes.

#include <map>

#include "StandinFixture.h"
#include "EngineNumbers.h"

namespace standin_test {
namespace {

// Test fixture that walks the model's node tree through the VelmoMe calls.
class ModelTree : public StandinTest {
protected:
    // What the walk records for each node, keyed by the node's name.
    struct Seen {
        int type = 0;     // node type, or 0 when reading it failed
        int typeCode = 0; // the error code when it failed
        std::wstring parent;
    };

    // Reads a node's relative name into a buffer filled with '#', which must hold the whole name:
    // the default capacity is 1024.
    static std::wstring nodeName(int node, int capacity = 1024) {
        std::vector<wchar_t> buffer(static_cast<std::size_t>(capacity), L'#');
        StringRecord record{capacity, buffer.data()};
        EXPECT_EQ(engine().VelmoMeRelativeName(node, 0, &record), 1);
        return buffer.data();
    }

    // Walks like the binding does (opening code, roots, closing code) but into every subtree.
    std::map<std::wstring, Seen> walk() {
        // Keyed by name, so a repeated name would overwrite an earlier entry. visit checks for
        // this before inserting.
        std::map<std::wstring, Seen> seen;
        int node = -1, count = 0;
        EXPECT_EQ(engine().VelmoMeOpenRoot(velmo_engine_codes::kModelWalkBegin, &node), 1);
        EXPECT_EQ(engine().VelmoMeRootCount(&count), 1);
        for (int position = 0; position < count; ++position) {
            EXPECT_EQ(engine().VelmoMeOpenRoot(position, &node), 1);
            visit(node, L"", seen);
        }
        EXPECT_EQ(engine().VelmoMeOpenRoot(velmo_engine_codes::kModelWalkEnd, &node), 1);
        return seen;
    }

    // Depth-first visit. It records the parent and type of a node, then recurses into each child,
    // using VelmoMeFirst and VelmoMeNext until they return child 0. An ASSERT failure returns from
    // this visit only, and the walk goes on with the next sibling.
    void visit(int node, const std::wstring& parent, std::map<std::wstring, Seen>& seen) {
        const std::wstring name = nodeName(node);
        EXPECT_EQ(seen.count(name), 0u) << "names are unique model-wide";
        Seen& s = seen[name];
        s.parent = parent;
        // A failed type read keeps the error code, and the walk still goes into the node's
        // children.
        if (engine().VelmoMeType(node, &s.type) != 1) s.typeCode = lastError().code;
        int child = -1;
        ASSERT_EQ(engine().VelmoMeFirst(node, &child), 1);
        while (child != 0) {
            visit(child, name, seen);
            ASSERT_EQ(engine().VelmoMeNext(child, &child), 1);
        }
    }
};

// Every node in the table must be reached with its type and parent. Broken's type read fails with
// code 202, yet its child BrokenChild is still visited with Broken as its parent.
TEST_F(ModelTree, WalkFindsEveryNodeWithItsTypeAndParent) {
    const auto seen = walk();
    struct Row {
        const wchar_t* name;
        int type;
        const wchar_t* parent;
    };
    const Row rows[] = {
        {L"Main", 200, L""},         {L"Library", 200, L""},       {L"Sets", 200, L"Main"},
        {L"Data", 200, L"Main"},     {L"Procs", 200, L"Main"},     {L"Inner", 200, L"Data"},
        {L"Cities", 1, L"Sets"},     {L"Hubs", 1, L"Sets"},        {L"Days", 1, L"Sets"},
        {L"c", 4, L"Sets"},          {L"Loose", 4, L"Sets"},       {L"Rate", 10, L"Data"},
        {L"Count", 10, L"Data"},     {L"Title", 12, L"Data"},      {L"Flow", 20, L"Data"},
        {L"Capital", 11, L"Data"},   {L"OddElement", 12, L"Data"}, {L"Bad", 10, L"Data"},
        {L"Solve", 100, L"Procs"},   {L"SolveLocal", 10, L"Solve"}, {L"Failing", 100, L"Procs"},
        {L"BrokenChild", 10, L"Broken"}, {L"LibParam", 10, L"Library"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        ASSERT_EQ(seen.count(row.name), 1u);
        EXPECT_EQ(seen.at(row.name).type, row.type);
        EXPECT_EQ(seen.at(row.name).parent, row.parent);
    }
    ASSERT_EQ(seen.count(L"Broken"), 1u);
    EXPECT_EQ(seen.at(L"Broken").typeCode, 202);
    EXPECT_EQ(seen.at(L"Broken").type, 0) << "a failed type read leaves the output untouched";
}

// Roots and children come back in the order the model file lists them. A missing child or sibling
// is reported as status 1 with 0, not as a failure.
TEST_F(ModelTree, RootsAndTheFirstChildrenComeInFileOrder) {
    int count = 0, main = 0, child = 0;
    ASSERT_EQ(engine().VelmoMeRootCount(&count), 1);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(engine().VelmoMeOpenRoot(0, &main), 1);
    EXPECT_EQ(nodeName(main), L"Main");
    std::vector<std::wstring> children;
    ASSERT_EQ(engine().VelmoMeFirst(main, &child), 1);
    // The return status of VelmoMeNext is not checked here; the loop ends when child becomes 0.
    for (; child != 0; engine().VelmoMeNext(child, &child)) children.push_back(nodeName(child));
    EXPECT_EQ(children, (std::vector<std::wstring>{L"Sets", L"Data", L"Procs"}));
    int leaf = 0, none = -1;
    ASSERT_EQ(engine().VelmoMeOpenNode(L"Rate", 0, &leaf), 1);
    EXPECT_EQ(engine().VelmoMeFirst(leaf, &none), 1);
    EXPECT_EQ(none, 0) << "no child: status 1 and 0";
    int library = 0;
    ASSERT_EQ(engine().VelmoMeOpenRoot(1, &library), 1);
    EXPECT_EQ(engine().VelmoMeNext(library, &none), 1);
    EXPECT_EQ(none, 0) << "no next sibling: status 1 and 0";
}

// The model has two roots, so 2 and 3 are out of range, as are -1 and the values just outside the
// two walk codes. Each must fail with code 411, leave node as it was, and name the position in the
// message.
TEST_F(ModelTree, RootPositionsOutsideTheRootsFailAndLeaveTheNode) {
    for (const int position : {-1, 2, 3, velmo_engine_codes::kModelWalkBegin - 1, velmo_engine_codes::kModelWalkEnd + 1}) {
        SCOPED_TRACE(position);
        int node = 12345;
        EXPECT_EQ(engine().VelmoMeOpenRoot(position, &node), 0);
        EXPECT_EQ(node, 12345);
        EXPECT_EQ(lastError().code, 411);
        EXPECT_NE(lastError().text.find(L"root position " + std::to_wstring(position)), std::wstring::npos);
    }
}

TEST_F(ModelTree, LongNameIsCutToTheCapacityWithStatusOne) {
    // The name is 4 + 296 = 300 characters, longer than the 256-character buffer.
    const std::wstring full = L"Long" + std::wstring(296, L'N');
    int node = 0;
    ASSERT_EQ(engine().VelmoMeOpenNode(full.c_str(), 0, &node), 1);
    std::vector<wchar_t> buffer(256, L'#');
    StringRecord record{256, buffer.data()};
    ASSERT_EQ(engine().VelmoMeRelativeName(node, 0, &record), 1);
    // The buffer keeps 255 characters plus the terminator, and the status is still 1.
    EXPECT_EQ(record.length, 301) << "the length the whole name needs, terminator included";
    EXPECT_EQ(std::wstring(buffer.data()), full.substr(0, 255));
}

// The reported length is always the text's size plus one. The text itself is cut to fit the
// 512-character buffer. Inner's attribute is "attribute " ten characters times 60, which is 600
// characters, so the length is 601. That exceeds 512, so the second read is triggered.
TEST_F(ModelTree, AttributesReadCutAndWhole) {
    struct Row {
        const wchar_t* node;
        int attribute;
        std::wstring expected;
    };
    const Row rows[] = {
        {L"c", 60, L"Cities"},
        {L"t", 60, L"Days"},
        {L"Loose", 60, L""},
        {L"Rate", 60, L""},  // never set: the empty text
        {L"Inner", 2, [] {
             std::wstring t;
             for (int i = 0; i < 60; ++i) t += L"attribute ";
             return t;
         }()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.node)));
        int node = 0;
        ASSERT_EQ(engine().VelmoMeOpenNode(row.node, 0, &node), 1);
        std::vector<wchar_t> buffer(512, L'#');
        StringRecord record{512, buffer.data()};
        ASSERT_EQ(engine().VelmoMeGetAttribute(node, row.attribute, &record), 1);
        EXPECT_EQ(record.length, static_cast<int>(row.expected.size()) + 1);
        EXPECT_EQ(std::wstring(buffer.data()), row.expected.substr(0, 511));
        // A reported length above the capacity means the text was cut.
        if (record.length > 512) {  // read again with the size asked for
            buffer.assign(static_cast<std::size_t>(record.length), L'#');
            record.text = buffer.data();
            ASSERT_EQ(engine().VelmoMeGetAttribute(node, row.attribute, &record), 1);
            EXPECT_EQ(std::wstring(buffer.data()), row.expected);
        }
    }
}

// The index c has exactly one attribute, 60, and its name is "set".
TEST_F(ModelTree, AttributeListAndNames) {
    int node = 0, count = -1;
    std::vector<int> attributes(256, -1);
    ASSERT_EQ(engine().VelmoMeOpenNode(L"c", 0, &node), 1);
    ASSERT_EQ(engine().VelmoMeAttributes(node, attributes.data(), 256, &count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(attributes[0], 60);
    std::vector<wchar_t> buffer(256, 0);
    StringRecord record{256, buffer.data()};
    ASSERT_EQ(engine().VelmoMeAttributeName(60, &record), 1);
    EXPECT_EQ(std::wstring(buffer.data()), L"set");
}

// Loose has no set at first, so it gets no handle. Setting attribute 60 to Products gives it data
// with a card of 3. An unknown set fails with code 401. c cannot change its set while Demand uses
// it: the call fails with code 405 and the message names Demand.
TEST_F(ModelTree, SettingTheSetOfAnIndex) {
    int loose = 0, c = 0, h = 0;
    ASSERT_EQ(engine().VelmoMeOpenNode(L"Loose", 0, &loose), 1);
    EXPECT_EQ(engine().VelmoIdentifierHandleCreate(L"Loose", nullptr, nullptr, kHandleFlags, &h), 0);
    EXPECT_EQ(lastError().code, 413) << "an index without set has no data";
    ASSERT_EQ(engine().VelmoMeSetAttribute(loose, 60, L"Products"), 1);
    h = handle(L"Loose");
    EXPECT_EQ(card(h), 3);
    EXPECT_EQ(engine().VelmoMeSetAttribute(loose, 60, L"Nope"), 0);
    EXPECT_EQ(lastError().code, 401);
    ASSERT_EQ(engine().VelmoMeOpenNode(L"c", 0, &c), 1);
    EXPECT_EQ(engine().VelmoMeSetAttribute(c, 60, L"Products"), 0);
    EXPECT_EQ(lastError().code, 405);
    EXPECT_NE(lastError().text.find(L"'Demand'"), std::wstring::npos) << "names the identifier that uses it";
    ASSERT_EQ(engine().VelmoMeSetAttribute(c, 7, L"free text"), 1) << "other attributes just hold text";
}

// Each node type has a readable name; 7 has none, so that call returns 0.
TEST_F(ModelTree, TypeNames) {
    const std::pair<int, const wchar_t*> rows[] = {{1, L"set"},         {4, L"index"},
                                                   {10, L"parameter"},  {11, L"element parameter"},
                                                   {12, L"string parameter"}, {20, L"variable"},
                                                   {100, L"procedure"}, {200, L"section"}};
    for (const auto& [type, name] : rows) {
        std::vector<wchar_t> buffer(256, 0);
        StringRecord record{256, buffer.data()};
        ASSERT_EQ(engine().VelmoMeTypeName(type, &record), 1) << type;
        EXPECT_EQ(std::wstring(buffer.data()), name);
    }
    std::vector<wchar_t> buffer(256, 0);
    StringRecord record{256, buffer.data()};
    EXPECT_EQ(engine().VelmoMeTypeName(7, &record), 0);
}

// A node number taken before a reload fails with code 402. Node 0 fails and leaves type at -7. An
// unknown name fails with code 401.
TEST_F(ModelTree, StaleAndUnknownNodesFail) {
    int node = 0, type = -7;
    ASSERT_EQ(engine().VelmoMeOpenNode(L"Rate", 0, &node), 1);
    ASSERT_EQ(control().load_model_file(STANDIN_SAMPLE_MODEL), 1);
    EXPECT_EQ(engine().VelmoMeType(node, &type), 0) << "a load voids the nodes of the model before";
    EXPECT_EQ(lastError().code, 402);
    EXPECT_EQ(engine().VelmoMeType(0, &type), 0);
    EXPECT_EQ(type, -7);
    EXPECT_EQ(engine().VelmoMeOpenNode(L"Nope", 0, &node), 0);
    EXPECT_EQ(lastError().code, 401);
}

}  // namespace
}  // namespace standin_test
