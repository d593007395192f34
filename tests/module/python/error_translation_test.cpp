// The translation of the module's exceptions into Python's, in a program that runs an interpreter
// of its own: the message of a refusal reaches Python whatever bytes it holds.

#include <pybind11/embed.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Surface.h"
#include "VelmoException.h"

namespace {

namespace py = pybind11;

// A module holding the two exception types and a function that throws `thrown`, called from Python.
class ErrorTranslationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Py_IsInitialized()) {
            static py::scoped_interpreter interpreter;
        }
        static py::module_::module_def definition;
        static py::module_ module = [] {
            py::module_ m = py::module_::create_extension_module("translation_test", nullptr, &definition);
            velmopy::bind_exceptions(m);
            m.def("fail", [](bool binding, const std::string& message) {
                if (binding) throw velmopy::VelmoPyException(100, message);
                throw velmopy::VelmoException(404, message);
            });
            return m;
        }();
        m = &module;
    }

    // The exception's type name and its arguments, as Python sees them.
    static std::string raised(bool binding, std::string_view message) {
        try {
            m->attr("fail")(binding, py::bytes(message.data(), message.size()));
        } catch (py::error_already_set& e) {
            const py::object value = e.value();
            return py::str(py::type::of(value).attr("__name__")).cast<std::string>() + " " +
                   py::repr(value.attr("args")).cast<std::string>();
        }
        return "nothing raised";
    }

    static inline py::module_* m = nullptr;
};

TEST_F(ErrorTranslationTest, AMessageOfAnyBytesKeepsItsClassAndCode) {
    const struct {
        std::string_view message;
        const char* pyException;  // as raised by VelmoPyException
        const char* engineException;  // as raised by VelmoException
    } cases[] = {
        {"[add_values] Key 'Oslo' is refused", "VelmoPyException (\"[add_values] Key 'Oslo' is refused\", 100)",
         "VelmoException (\"[add_values] Key 'Oslo' is refused\", 404)"},
        {"K\xC3\xB6ln", "VelmoPyException ('Köln', 100)", "VelmoException ('Köln', 404)"},
        // Bytes a caller gave, pasted in whole: shown as refusals show them, never a decoding error.
        {"Element 'Nowhere\xC3' not found", "VelmoPyException (\"Element 'Nowhere\\\\xC3' not found\", 100)",
         "VelmoException (\"Element 'Nowhere\\\\xC3' not found\", 404)"},
        {"\xFF\xFE", "VelmoPyException ('\\\\xFF\\\\xFE', 100)", "VelmoException ('\\\\xFF\\\\xFE', 404)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.message)));
        EXPECT_EQ(raised(true, c.message), c.pyException);
        EXPECT_EQ(raised(false, c.message), c.engineException);
    }
}

}  // namespace
