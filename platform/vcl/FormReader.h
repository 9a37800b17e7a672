#pragma once
// Form descriptions: Delphi's text form format, read into a root component through the class
// registry and the published properties. Descriptions are UTF-8; their texts become bytes of
// the ANSI code page. A malformed description, an unknown class, property, value, method or
// component raises EReadError "<source>(<line>): <reason>".
#include <vector>

#include "platform/vcl/Component.h"

// A description embedded at build time (kr_embed_dfm) under the class name of its root.
void RegisterFormDescription(const AnsiString& className, const char* utf8Text, const AnsiString& sourceName);
bool HasFormDescription(const AnsiString& className);

struct TFormDescriptionRegistrar {
    TFormDescriptionRegistrar(const char* className, const char* utf8Text, const char* sourceName) {
        RegisterFormDescription(className, utf8Text, sourceName);
    }
};

// Reads the descriptions of root's class chain: the description of the nearest class that has
// one and, when it begins with "inherited", its ancestors' first. Loaded runs afterwards, once
// per component, in creation order (root first). Nothing happens when no class has one.
void ReadFormDescriptions(TComponent* root);
// Reads one description text into root (with its ancestors' when it begins with "inherited"),
// then runs Loaded as above.
void ReadComponentText(TComponent* root, const AnsiString& utf8Text, const AnsiString& sourceName);

// A "{...}" value for a property named name of an object of class cls (Glyph.Data,
// Picture.Data): reader receives the object and the bytes. TBitmap's Data is built in.
using TBinaryPropertyReader = void (*)(TObject* target, const std::vector<Byte>& data);
void RegisterBinaryProperty(TClass cls, const AnsiString& name, TBinaryPropertyReader reader);
