/*
 * Gives the runtime's errors one root that carries a message and can be caught as Exception or as
 * std::exception. The derived classes differ mainly in type, so a handler chooses by class;
 * EInOutError also carries an error number.
 */
#pragma once
// Exception and the subclasses the system tells apart. Thrown by value, caught by reference.
#include <exception>

#include "platform/rtl/Object.h"

class Exception : public TObject, public std::exception {
    KR_CLASS(Exception, TObject)
public:
    explicit Exception(AnsiString message) : FMessage(std::move(message)) {}
    // Copies the message but starts the TObject part afresh. Throwing by value relies on this
    // constructor, and declaring it means there is no implicit move.
    Exception(const Exception& other) : TObject(), std::exception(other), FMessage(other.FMessage) {}
    const AnsiString& Message() const { return FMessage; }
    void SetMessage(const AnsiString& message) { FMessage = message; }
    // The pointer holds only until SetMessage or the end of the object.
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    AnsiString FMessage;
};

// Inherits the parent's constructors, so a new class needs nothing but its name; the parent must
// be defined above it.
#define KR_EXCEPTION(Name, ParentClass)                                                                      \
    class Name : public ParentClass {                                                                        \
        KR_CLASS(Name, ParentClass)                                                                          \
    public:                                                                                                  \
        using ParentClass::ParentClass;                                                                      \
    };

KR_EXCEPTION(EConvertError, Exception)
KR_EXCEPTION(EAbort, Exception)
// A failed file operation; ErrorCode is the system's error number (errno), 0 when none is known.
class EInOutError : public Exception {
    KR_CLASS(EInOutError, Exception)
public:
    explicit EInOutError(AnsiString message, int errorCode = 0)
        : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};
KR_EXCEPTION(EListError, Exception)
KR_EXCEPTION(EVariantError, Exception)
KR_EXCEPTION(EVariantTypeCastError, EVariantError)
KR_EXCEPTION(EVariantBadIndexError, EVariantError)
KR_EXCEPTION(EVariantArrayCreateError, EVariantError)
