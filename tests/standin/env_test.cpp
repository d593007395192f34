// Attached mode: with no project opened, the engine holds the model that VELMO_STANDIN_MODEL
// names (ctest runs each suite with the variable set as its name says).

#include <gtest/gtest.h>

#include "InterfaceFactory.h"
#include "iVelmo.h"

namespace {

std::shared_ptr<velmoifc_2_21::iVelmoT<wchar_t>> engine() {
    static auto interface = velmoifc_2_21::createSharedWideInterface(false, STANDIN_DIR);
    return interface;
}

TEST(EnvModel, TheModelIsThereWithoutOpeningAProject) {
    ASSERT_TRUE(engine());
    int roots = 0, h = 0, card = 0;
    ASSERT_EQ(engine()->VelmoMeRootCount(&roots), 1);
    EXPECT_EQ(roots, 2);
    ASSERT_EQ(engine()->VelmoIdentifierHandleCreate(L"Demand", nullptr, nullptr, 0x48, &h), 1);
    ASSERT_EQ(engine()->VelmoValueCard(h, &card), 1);
    EXPECT_EQ(card, 2);
    EXPECT_EQ(engine()->VelmoProjectClose(1, 0), 0) << "no project was opened";
}

TEST(EnvModelMissing, AModelThatDoesNotLoadLeavesTheEngineEmptyAndSaysWhy) {
    ASSERT_TRUE(engine());
    int roots = -1, code = 0;
    EXPECT_EQ(engine()->VelmoMeRootCount(&roots), 0);
    EXPECT_EQ(roots, -1);
    std::vector<wchar_t> message(4096, 0);
    ASSERT_EQ(engine()->VelmoAPILastError(&code, message.data(), 4096), 1);
    EXPECT_EQ(code, 412);
    EXPECT_NE(std::wstring(message.data()).find(L"VELMO_STANDIN_MODEL"), std::wstring::npos);
}

}  // namespace
