// The web-service routines and the recipient dialogs exist in the 9.0 edition only.
#include <gtest/gtest.h>

#include "jobs/Notify.h"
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
template <class T>
concept HasRecipientDialog = requires {
    ShowRecipientDialog<T>(nullptr, AnsiString(), AnsiString(), AnsiString());
};
static_assert(HasWebServiceCall<void> == KrEdition90);
static_assert(HasLoadWebAnswer<void> == KrEdition90);
static_assert(HasAttributeText<void> == KrEdition90);
static_assert(HasRecipientDialog<void> == KrEdition90);

TEST(Edition, TheDialogClassesAreKnownByNameOnlyIn90) {
    for (const char* name : {"TfrmNotify", "TfrmPortalUser", "TfrmKRDialog"})
        EXPECT_EQ(GetClass(name) != nullptr, KrEdition90) << name;
}
} // namespace
