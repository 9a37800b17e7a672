#pragma once
// Whether objects publish one property, looked up once per class: for a walk over a whole form,
// during which no class gains or loses a published property.
#include <utility>
#include <vector>

#include "platform/vcl/TypInfo.h"

class TPublishedClasses {
public:
    explicit TPublishedClasses(AnsiString property) : FProperty(std::move(property)) {}
    const AnsiString& Property() const { return FProperty; }
    // The published entry of the property for object's class; nullptr when it has none.
    const TPropInfo* Find(const TObject* object) {
        const TClass cls = object->ClassType();
        for (const auto& [seen, info] : FSeen)
            if (seen == cls) return info;
        const TPropInfo* info = GetPropInfo(cls, FProperty);
        FSeen.emplace_back(cls, info);
        return info;
    }
    bool Has(const TObject* object) { return Find(object) != nullptr; }

private:
    AnsiString FProperty;
    std::vector<std::pair<TClass, const TPropInfo*>> FSeen; // a form has a few dozen classes
};
