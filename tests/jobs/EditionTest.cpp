// The web-service routines and the recipient dialogs exist in the 9.0 edition only.
#include <gtest/gtest.h>

#include "jobs/WebService.h"

namespace {
template <class T>
concept HasWebServiceCall = requires {
    WebServiceCall<T>(AnsiString(), AnsiString(), AnsiString());
};
template <class T>
concept HasLoadWebAnswer = requires {
    LoadWebAnswer<T>(AnsiString());
};
template <class T>
concept HasAttributeText = requires {
    GetAttributeText<T>(TXMLNode(), AnsiString());
};
static_assert(HasWebServiceCall<void> == KrEdition90);
static_assert(HasLoadWebAnswer<void> == KrEdition90);
static_assert(HasAttributeText<void> == KrEdition90);

TEST(Edition, WebServiceRoutinesOnlyIn90) {
    EXPECT_EQ(HasWebServiceCall<void>, KrEdition90);
}
} // namespace
