// Model files: a malformed one fails with a message naming the file and the fault, and the
// model loaded before stays.

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "StandinFixture.h"

namespace standin_test {
namespace {

// Fixture that writes model text to a temporary file and widens narrow strings for the engine's
// wide-character interface.
class ModelFiles : public StandinTest {
protected:
    // A file of its own per test process: ctest runs tests side by side.
    static std::string write(const std::string& content) {
        // The path depends only on the process id, so every call in one test process writes the
        // same file. Each test removes the file when it is done.
        const std::string path = testing::TempDir() + "standin_model_" + std::to_string(getpid()) + ".json";
        // The temporary ofstream is flushed and closed at the end of this full expression, so the
        // file is complete before its path is returned.
        std::ofstream(path) << content;
        return path;
    }

    // Each char is widened by its value alone, which gives the right text only for ASCII paths.
    static std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
};

// One malformed model: a label for the trace, the file content, and the text expected after the
// file's name in the message.
struct Malformed {
    const char* what;
    std::string content;
    std::string fault;  // what the message says after the file's name
};

// A valid root set S with elements a and b, spliced in front of rows that need an existing set.
const std::string kSets = R"({"name": "S", "type": "set", "elements": ["a", "b"]})";

// `levels` times `open`, then `inner`, then `levels` times `close`.
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int levels) {
    // For example, nested("(", "x", ")", 2) returns "((x))".
    std::string out;
    for (int i = 0; i < levels; ++i) out += open;
    out += inner;
    for (int i = 0; i < levels; ++i) out += close;
    return out;
}

// Each row's fault is matched as a prefix of the message. Some expected numbers follow from the
// content. Too many indices lists i 33 times, one over the 32 allowed. Hourly periods formatted by
// date alone give period 0 and period 1 the same name, 2024-01-01. A repeat of "a" 3000 times,
// itself repeated 3000 times, gives 9000000 characters; with the "<" prefix that makes 9000001.
const Malformed kMalformed[] = {
    {"empty file", "", "parse error at line 1, column 1"},
    {"syntax error on line 3", "{\n  \"roots\": [\n    {\"name\": \"A\" \"type\": \"set\"}\n  ]\n}",
     "parse error at line 3, column 23: syntax error while parsing object - unexpected string literal"},
    {"not an object", "[]", "the model must be a JSON object with the key 'roots'"},
    {"roots not a list", R"({"roots": 3})", "key 'roots': expected an array of nodes"},
    {"unknown top-level key", R"({"roots": [], "rots": []})", "unknown key 'rots'"},
    {"node without name", R"({"roots": [{"type": "set"}]})", "roots[0]: key 'name' is missing"},
    {"unknown type", R"({"roots": [{"name": "S", "type": "sett"}]})", "roots[0] 'S': key 'type': unknown type 'sett'"},
    {"misspelt key", R"({"roots": [{"name": "S", "type": "set", "elemnts": []}]})", "roots[0] 'S': unknown key 'elemnts'"},
    {"key of another type", R"({"roots": [{"name": "S", "type": "section", "read_only": true}]})",
     "roots[0] 'S': unknown key 'read_only'"},
    {"name used twice",
     R"({"roots": [{"name": "A", "type": "section", "children": [{"name": "A", "type": "section"}]}]})",
     "roots[0].children[0] 'A': the name is already used by roots[0] 'A'"},
    {"element listed twice", R"({"roots": [{"name": "S", "type": "set", "elements": ["a", "a"]}]})",
     "roots[0] 'S': key 'elements': 'a' is listed twice"},
    {"unknown superset", R"({"roots": [{"name": "H", "type": "set", "subset_of": "Citys"}]})",
     "roots[0] 'H': key 'subset_of': no node is called 'Citys'"},
    {"subset element outside its superset",
     "{\"roots\": [" + kSets + R"(, {"name": "H", "type": "set", "subset_of": "S", "elements": ["c"]}]})",
     "roots[1] 'H': key 'elements': 'c' is not an element of 'S'"},
    {"subset cycle",
     R"({"roots": [{"name": "A", "type": "set", "subset_of": "B"}, {"name": "B", "type": "set", "subset_of": "A"}]})",
     "roots[0] 'A': key 'subset_of': the subsets form a cycle"},
    {"index over a parameter",
     R"({"roots": [{"name": "P", "type": "parameter"}, {"name": "i", "type": "index", "set": "P"}]})",
     "roots[1] 'i': key 'set': 'P' is not a set"},
    {"value outside the index set",
     "{\"roots\": [" + kSets + R"(, {"name": "i", "type": "index", "set": "S"},
       {"name": "P", "type": "parameter", "index": ["i"], "values": [["a", 1], ["z", 2]]}]})",
     "roots[2] 'P': key 'values'[1]: 'z' is not an element of 'S'"},
    {"row of the wrong size",
     "{\"roots\": [" + kSets + R"(, {"name": "i", "type": "index", "set": "S"},
       {"name": "P", "type": "parameter", "index": ["i"], "values": [["a"]]}]})",
     "roots[2] 'P': key 'values'[0]: expected 1 element names and a value"},
    {"same elements twice",
     "{\"roots\": [" + kSets + R"(, {"name": "i", "type": "index", "set": "S"},
       {"name": "P", "type": "parameter", "index": ["i"], "values": [["a", 1], ["a", 2]]}]})",
     "roots[2] 'P': key 'values'[1]: a second value for the same elements"},
    {"fraction for an integer", R"({"roots": [{"name": "P", "type": "parameter", "storage": "integer", "value": 1.5}]})",
     "roots[0] 'P': key 'value': expected an integer"},
    {"element value outside the range",
     "{\"roots\": [" + kSets + R"(, {"name": "E", "type": "element_parameter", "range": "S", "value": "q"}]})",
     "roots[1] 'E': key 'value': 'q' is not an element of 'S'"},
    {"element parameter without range", R"({"roots": [{"name": "E", "type": "element_parameter"}]})",
     "roots[0] 'E': key 'range' is missing"},
    {"calendar with an unknown unit",
     R"({"roots": [{"name": "C", "type": "calendar", "begin": "2024-01-01", "unit": "fortnight", "count": 3}]})",
     "roots[0] 'C': key 'unit': expected second, minute, hour, day, week, month or year"},
    {"calendar with a bad begin",
     R"({"roots": [{"name": "C", "type": "calendar", "begin": "2024-02-30", "unit": "day", "count": 3}]})",
     "roots[0] 'C': key 'begin': expected a date"},
    {"calendar names that repeat",
     R"({"roots": [{"name": "C", "type": "calendar", "begin": "2024-01-01", "unit": "hour", "count": 30, "format": "%Y-%m-%d"}]})",
     "roots[0] 'C': key 'format': periods 0 and 1 both get the name '2024-01-01'"},
    {"calendar format with an unknown sequence",
     R"({"roots": [{"name": "C", "type": "calendar", "begin": "2024-01-01", "unit": "day", "count": 3, "format": "%j"}]})",
     "roots[0] 'C': key 'format': only %Y, %m, %d, %H, %M, %S and %% may follow a %"},
    {"procedure assigning to an indexed parameter",
     "{\"roots\": [" + kSets + R"(, {"name": "i", "type": "index", "set": "S"},
       {"name": "P", "type": "parameter", "index": ["i"]},
       {"name": "F", "type": "procedure", "arguments": [1], "action": {"kind": "assign", "identifier": "P"}}]})",
     "roots[3] 'F': key 'action'.identifier: 'P' is not a scalar parameter"},
    {"procedure with an unknown kind", R"({"roots": [{"name": "F", "type": "procedure", "action": {"kind": "jump"}}]})",
     "roots[0] 'F': key 'action': unknown kind 'jump' (sum, assign or fail)"},
    {"type word that is no number", R"({"roots": [{"name": "F", "type": "procedure", "arguments": ["0xZ"]}]})",
     "roots[0] 'F': key 'arguments'[0]: '0xZ' is not an integer"},
    {"too many indices",
     "{\"roots\": [" + kSets + R"(, {"name": "i", "type": "index", "set": "S"},
       {"name": "P", "type": "parameter", "index": ["i","i","i","i","i","i","i","i","i","i","i","i","i","i","i","i",
                                                    "i","i","i","i","i","i","i","i","i","i","i","i","i","i","i","i","i"]}]})",
     "roots[2] 'P': key 'index': at most 32 indices"},
    // Nodes and texts are read recursively: a deep file must fail, not overflow the stack.
    {"nodes nested too deep",
     [] {
         // Opens 100000 sections, each inside the children list of the one before, far past the
         // 200 levels allowed.
         std::string nodes;
         for (int i = 0; i < 100000; ++i) nodes += R"({"name": "N)" + std::to_string(i) + R"(", "type": "section", "children": [)";
         // nested with empty open and inner parts just repeats "]}" 100000 times, closing every
         // children list and node. The closing "]}" then ends roots and the top object.
         return "{\"roots\": [" + nodes + nested("", "", "]}", 100000) + "]}";
     }(),
     "nested deeper than 200 levels"},
    {"texts nested too deep",
     R"({"roots": [{"name": )" + nested(R"({"times": 1, "repeat": )", R"("x")", "}", 100000) + R"(, "type": "section"}]})",
     "nested deeper than 200 levels"},
    // Repeats multiply when they nest.
    {"repeated text too long",
     R"({"roots": [{"name": "T", "type": "string_parameter",
                    "value": {"prefix": "<", "repeat": {"repeat": "a", "times": 3000}, "times": 3000}}]})",
     "roots[0] 'T': key 'value': a text of 9000001 characters is longer than the 4194304 allowed"},
};

// Every malformed file must fail to open: status 0, project left at -1, and code 410. The message
// must start with the file's name and the expected fault.
TEST_F(ModelFiles, AMalformedFileFailsNamingTheFileAndTheFault) {
    for (const Malformed& row : kMalformed) {
        SCOPED_TRACE(row.what);
        const std::string path = write(row.content);
        int project = -1;
        EXPECT_EQ(engine().VelmoProjectOpen(wide(path).c_str(), &project), 0);
        EXPECT_EQ(project, -1);
        const LastError e = lastError();
        EXPECT_EQ(e.code, 410);
        const std::wstring expected = wide("model file '" + path + "': " + row.fault);
        // Only the prefix is compared, so the engine may add detail after the fault.
        EXPECT_EQ(e.text.substr(0, expected.size()), expected) << testing::PrintToString(e.text);
        // Removes the temporary file before the next row writes the same path again.
        std::remove(path.c_str());
    }
}

// A missing path, a directory and a name of blanks must all fail. The first two messages end with
// the system's description of the error.
TEST_F(ModelFiles, AMissingFileAndAnEmptyCommandFail) {
    int project = -1;
    EXPECT_EQ(engine().VelmoProjectOpen(L"/no/such/model.json", &project), 0);
    EXPECT_EQ(lastError().text, L"model file '/no/such/model.json': cannot be opened: No such file or directory");
    EXPECT_EQ(engine().VelmoProjectOpen(L"/", &project), 0);
    EXPECT_EQ(lastError().text, L"model file '/': cannot be read: Is a directory");
    EXPECT_EQ(engine().VelmoProjectOpen(L"   ", &project), 0);
    EXPECT_EQ(lastError().code, 410);
    // project stays -1 through all three failures.
    EXPECT_EQ(project, -1);
}

// A failed load, whether from a truncated file or from model text, keeps the current model, so
// handle h still reports a card of 2.
TEST_F(ModelFiles, AFailedLoadKeepsTheModelAndItsHandles) {
    const int h = handle(L"Demand");
    const std::string path = write("{\"roots\": [");
    int project = -1;
    EXPECT_EQ(engine().VelmoProjectOpen(wide(path).c_str(), &project), 0);
    EXPECT_EQ(card(h), 2);
    // Loading from text names the source as "model text" instead of a file path. last_error()
    // returns a narrow string.
    EXPECT_EQ(control().load_model_json("{\"roots\": 1}"), 0);
    EXPECT_EQ(std::string(control().last_error()), "model text: key 'roots': expected an array of nodes");
    EXPECT_EQ(card(h), 2);
    std::remove(path.c_str());
}

// Element ranges, repeated text and hexadecimal type words are all expanded at load time. The
// range from 8 to 11 with width 3 gives e008 to e011, four elements. The repeat gives "<ababab>".
// The words "0x14" and 129 are read as 0x14 and 0x81.
TEST_F(ModelFiles, LongTextsAndGeneratedElements) {
    ASSERT_EQ(control().load_model_json(R"({"roots": [
        {"name": "S", "type": "set", "elements": {"prefix": "e", "from": 8, "to": 11, "width": 3}},
        {"name": "T", "type": "string_parameter", "value": {"prefix": "<", "repeat": "ab", "times": 3, "suffix": ">"}},
        {"name": "F", "type": "procedure", "arguments": ["0x14", 129]}
    ]})"),
              1)
        << control().last_error();
    const int s = handle(L"S");
    EXPECT_EQ(card(s), 4);
    // Element positions start at 1, so positions 1 and 4 are the first and last of the four.
    EXPECT_EQ(elementName(s, 1), L"e008");
    EXPECT_EQ(elementName(s, 4), L"e011");
    std::vector<wchar_t> buffer(64, 0);
    StringRecord record{64, buffer.data()};
    // A scalar string parameter is read with a null tuple pointer.
    ASSERT_EQ(engine().VelmoValueRetrieve(handle(L"T"), nullptr, &record), 1);
    EXPECT_EQ(std::wstring(buffer.data()), L"<ababab>");
    int procedure = 0, count = 0, words[32] = {};
    ASSERT_EQ(engine().VelmoProcedureHandleCreate(L"F", &procedure, &count, words), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(words[0], 0x14);
    EXPECT_EQ(words[1], 0x81);
}

}  // namespace
}  // namespace standin_test
