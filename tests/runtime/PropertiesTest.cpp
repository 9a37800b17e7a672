/*
 * Checks access to a component's properties by name, both the lookup and the writing of string
 * values, with the component's own getters showing what got through.
 */
#include "runtime/Properties.h"

#include <gtest/gtest.h>

#include "platform/vcl/Component.h"

namespace {

TEST(PropertiesTest, HasProperty) {
    TComponent component(nullptr);
    // Names match without regard to case, and a null component gives false instead of failing.
    const struct {
        TComponent* Component;
        const char* Name;
        bool Expected;
    } cases[] = {
        {&component, "Name", true}, {&component, "tag", true}, {&component, "Caption", false},
        {&component, "", false},    {nullptr, "Name", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasProperty(c.Component, c.Name), c.Expected) << c.Name;
}

TEST(PropertiesTest, SetStrPropByNameSetsOnlyWritableStringProperties) {
    TComponent component(nullptr);
    SetStrPropByName(&component, "name", "edNote");
    EXPECT_EQ(component.Name(), "edNote");
    SetStrPropByName(&component, "Name", "not an identifier"); // the setter refuses it
    EXPECT_EQ(component.Name(), "edNote");
    component.SetTag(7);
    SetStrPropByName(&component, "Tag", "8"); // not a string property
    EXPECT_EQ(component.Tag(), 7);
    // An unknown property and a null component are ignored without an error, so a caller gets no
    // sign that nothing was set.
    SetStrPropByName(&component, "Caption", "x");
    SetStrPropByName(nullptr, "Name", "x");
    EXPECT_EQ(component.Name(), "edNote");
}

} // namespace
