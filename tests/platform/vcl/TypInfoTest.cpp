#include <gtest/gtest.h>

#include "platform/vcl/StdCtrls.h"

TEST(TypInfo, FindsInheritedPropertiesWithoutRegardToCase) {
    TEdit edit(nullptr);
    ASSERT_NE(GetPropInfo(&edit, "text"), nullptr);
    EXPECT_EQ(GetPropInfo(&edit, "font")->PropType->Name, "TFont");
    EXPECT_EQ(GetPropInfo(&edit, "Caption"), nullptr);
}
