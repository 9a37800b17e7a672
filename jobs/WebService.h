#pragma once
// Web-service calls through the suite's Wscall.dll, and the small XML routines the recipient
// dialogs use. 9.0 only: the 7.0 edition has none of them, so a call does not compile there
// (the dialogs of this folder, themselves 9.0 only, use the kr_jobs names).
#include "Edition.h"
#include "platform/xml/XmlDom.h"

namespace kr_jobs {
AnsiString WebServiceAnswerFileName();
AnsiString WebServiceCall(const AnsiString& address, const AnsiString& method, const AnsiString& request);
TXMLDocument LoadXmlText(const AnsiString& text);
AnsiString NormaliseWebAnswer(const AnsiString& answer);
TXMLDocument LoadWebAnswer(const AnsiString& answer);
TXMLNode FindOrAddElement(const TXMLNode& node, const AnsiString& name, bool add);
AnsiString GetAttributeText(const TXMLNode& element, const AnsiString& name);
void SetAttributeText(TXMLNode element, const AnsiString& name, const AnsiString& text);
} // namespace kr_jobs

// The answer file of one call: the long temporary folder, "~Norva_", the local time to the
// millisecond, ".tmp".
template <class T = void>
requires KrEdition90 AnsiString WebServiceAnswerFileName() {
    return kr_jobs::WebServiceAnswerFileName();
}

// Hands the request to Wscall.dll's WscallFx and returns the answer file's lines, each followed
// by CR LF; the file is deleted. Empty when the library or its export is missing. Raises the
// read error when the library left no readable answer file.
template <class T = void>
requires KrEdition90 AnsiString WebServiceCall(const AnsiString& address, const AnsiString& method,
                                               const AnsiString& request) {
    return kr_jobs::WebServiceCall(address, method, request);
}

template <class T = void>
requires KrEdition90 TXMLDocument NewXmlDocument() {
    return TXMLDocument();
}

// A document loaded from text as it stands; it stays empty when the text does not parse.
template <class T = void>
requires KrEdition90 TXMLDocument LoadXmlText(const AnsiString& text) {
    return kr_jobs::LoadXmlText(text);
}

// The answer with a declaration (encoding GB2312 when it names none) and the document type that
// declares the entity stdd, unless its head already holds them.
template <class T = void>
requires KrEdition90 AnsiString NormaliseWebAnswer(const AnsiString& answer) {
    return kr_jobs::NormaliseWebAnswer(answer);
}

template <class T = void>
requires KrEdition90 TXMLDocument LoadWebAnswer(const AnsiString& answer) {
    return kr_jobs::LoadWebAnswer(answer);
}

// The first node name selects (an XPath relative to node); else, with add, a new element of that
// name appended to node; else an unassigned node.
template <class T = void>
requires KrEdition90 TXMLNode FindOrAddElement(const TXMLNode& node, const AnsiString& name, bool add) {
    return kr_jobs::FindOrAddElement(node, name, add);
}

// Attribute texts in the ANSI code page; a missing attribute reads as the empty text.
template <class T = void>
requires KrEdition90 AnsiString GetAttributeText(const TXMLNode& element, const AnsiString& name) {
    return kr_jobs::GetAttributeText(element, name);
}

template <class T = void>
requires KrEdition90 void SetAttributeText(TXMLNode element, const AnsiString& name, const AnsiString& text) {
    kr_jobs::SetAttributeText(element, name, text);
}
