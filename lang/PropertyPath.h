#pragma once
// Published properties reached by a path of names, as language packages write them. None raises.
#include "platform/rtl/Variant.h"

class TObject;
class TComponent;

// The object held by the published class-typed property of that name, or nullptr.
TObject* GetObjectProperty(TObject* object, const AnsiString& name);

// Sets a published property from value: "Font.Name" walks through class-typed properties first.
// Identifiers of integer types (clBtnFace), enumeration names and bracketed sets are read from text.
// False when a property is missing, read-only or refuses the value.
bool SetPropertyPath(TObject* object, const AnsiString& path, const Variant& value);

// One attribute of a package: the path walks from the component through class-typed properties
// ("Font.Name") and elements ("Columns_0.Caption", "Items_2.Caption"); a last segment name_n sets
// line n of a string list ("Lines_3"), adding empty lines as needed. What cannot be reached or set
// is skipped silently.
void ApplyPropertyPath(TComponent* component, const AnsiString& path, const AnsiString& value);
