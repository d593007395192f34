// Dicts to and from the tables of the exchange, against the stand-in's sample model. Dicts are
// Python objects: this program runs an interpreter of its own (started once).

#include <pybind11/embed.h>

#include <string>
#include <vector>

#include <arrow/api.h>

#include "Dicts.h"
#include "ExchangeFixture.h"

namespace exchange_test {
namespace {

namespace py = pybind11;

class DictsTest : public ExchangeTest {
protected:
    static void SetUpTestSuite() {
        if (!Py_IsInitialized()) {
            static py::scoped_interpreter interpreter;
        }
    }
};

TEST_F(DictsTest, ADictColumnRefusingACellRaisesNamingColumnAndRow) {
    // The first name reserves room for names of its length; the much longer second one needs more.
    py::dict data;
    data["B"] = 1.0;
    data[py::str(std::string(600, 'z'))] = 2.0;
    const velmopy::ExchangeOptions options{py::dict(), "add_values"};
    const std::vector<std::string> refusals = refusalsPartway([&](arrow::MemoryPool* pool) {
        velmopy::ExchangeHandlers handlers;
        velmopy::copyDictToDataframe(*api, handlers, velmopy::checkedName(L"Demand", "add_values"), data, options,
                                     "add_values", pool);
    });
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "[add_values] Column 'c' refused the cell of row 0: test pool refuses",  // its room
                            "[add_values] Column 'c' refused the cell of row 1: test pool refuses",
                            "[add_values] Cannot finish column Demand"}));
}

TEST_F(DictsTest, ALaterRowWithTheSameKeyWins) {
    velmopy::ColumnLayout m = map({L"c", L"Demand"});
    arrow::StringBuilder names;
    arrow::DoubleBuilder values;
    ASSERT_TRUE(names.AppendValues({"Berlin", "Amsterdam", "Berlin"}).ok());
    ASSERT_TRUE(values.AppendValues({1.0, 2.0, 3.0}).ok());
    auto table = arrow::Table::Make(arrow::schema({arrow::field("c", arrow::utf8()), arrow::field("Demand", arrow::float64())}),
                                    {names.Finish().ValueOrDie(), values.Finish().ValueOrDie()});
    py::dict d = velmopy::copyDataFrametoDict(table, m, "copyDataFrametoDict");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(py::cast<double>(d["Berlin"]), 3.0);
    EXPECT_EQ(py::cast<double>(d["Amsterdam"]), 2.0);
    // The first key's position stays: dict order is the order keys first appeared.
    EXPECT_EQ(py::cast<std::string>(py::list(d)[0]), "Berlin");
}

}  // namespace
}  // namespace exchange_test
