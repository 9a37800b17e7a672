// A server library as the registry names one: it serves two ProgIDs through its export.
#include "platform/com/AutoObject.h"
#include "platform/rtl/SysUtils.h"

namespace {

int Live = 0;

class TLibraryObject : public TAutoObject {
    KR_CLASS(TLibraryObject, TAutoObject)
public:
    TLibraryObject() {
        ++Live;
        RegisterProperty("Live", [] { return Live; });
        RegisterMethod("Fail", [](TArgs&) -> Variant { throw Exception("library failure"); });
    }
    ~TLibraryObject() override { --Live; }
};

} // namespace

extern "C" IDispatch* KrCreateObject(const char* progId) {
    return SameText(progId, "KrTest.Library") || SameText(progId, "KrTest.Bare") ? new TLibraryObject
                                                                                 : nullptr;
}
