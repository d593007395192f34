#include <arrow/api.h>
#include <gtest/gtest.h>

// The Arrow linked here is the pyarrow wheel's own copy.
TEST(Toolchain, BuildsAOneColumnTable) {
    arrow::DoubleBuilder builder;
    ASSERT_TRUE(builder.AppendValues({1.0, 2.5}).ok());
    std::shared_ptr<arrow::Array> array;
    ASSERT_TRUE(builder.Finish(&array).ok());
    auto table = arrow::Table::Make(arrow::schema({arrow::field("x", arrow::float64())}), {array});
    ASSERT_TRUE(table->ValidateFull().ok());
    EXPECT_EQ(table->num_rows(), 2);
    EXPECT_EQ(table->schema()->field(0)->name(), "x");
}
