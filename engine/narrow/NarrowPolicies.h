#pragma once
// The six interface classes for narrow-text clients (code page or UTF-8), one policy row each:
// client and engine character types, then the columns of InterfacePolicy.h. Slot 108 and the
// copies follow `unicodeEngine`, not the engine functions' text unit: the "A" functions of a 3.14
// engine take narrow text, yet the engine is a wide one. The classes that convert refuse every
// procedure argument word of text storage kind, and give null for an engine's null error text.
//
// A 3.14 class refuses a null path with std::invalid_argument before any string is built from it.
// An engine or companion that does not load, or a converter that does not open, is not an error
// here: the calls that need them fail instead.

#include "ForwardingInterface.h"

namespace velmoifc_2_21 {

// Code page over a 3.13 engine of narrow text ("libvelmo.so"): the client's own text, unchanged.
using iVelmoA_CCP_313asc = InterfaceVariant<char, char, PolicyColumns{
    .nameForm = NameForm::Plain, .unicodeEngine = false, .charsets = {Charset::Locale, Charset::Locale}}>;
// Code page over a 3.13 engine of wide text: the locale's charset and UTF-32, both ways.
using iVelmoA_CCP_313uni = InterfaceVariant<char, wchar_t, PolicyColumns{
    .nameForm = NameForm::Plain, .convertsText = true, .unicodeEngine = true, .charsets = {Charset::Locale, Charset::Utf32},
    .nullErrorTextIsNull = true, .textArguments = TextArgumentCheck::StorageKind}>;
// Code page over the current engine through its "A" functions: text passes unchanged, and only the
// two wide copies (109, 111) convert.
using iVelmoA_CCP_314 = InterfaceVariant<char, char, PolicyColumns{
    .nameForm = NameForm::Narrow, .unicodeEngine = true, .charsets = {Charset::Locale, Charset::Utf32},
    .companion = Companion::SignalHub}>;
// UTF-8 over a 3.13 engine of narrow text in the locale's charset: char to char, both ways.
using iVelmoA_UTF8_313asc = InterfaceVariant<char, char, PolicyColumns{
    .nameForm = NameForm::Plain, .convertsText = true, .unicodeEngine = false, .charsets = {Charset::Utf8, Charset::Locale},
    .nullErrorTextIsNull = true, .textArguments = TextArgumentCheck::StorageKind}>;
// UTF-8 over a 3.13 engine of wide text: UTF-8 and UTF-32, both ways.
using iVelmoA_UTF8_313uni = InterfaceVariant<char, wchar_t, PolicyColumns{
    .nameForm = NameForm::Plain, .convertsText = true, .unicodeEngine = true, .charsets = {Charset::Utf8, Charset::Utf32},
    .nullErrorTextIsNull = true, .textArguments = TextArgumentCheck::StorageKind}>;
// UTF-8 over the current engine through its "W" functions: UTF-8 and UTF-32, both ways.
using iVelmoA_UTF8_314 = InterfaceVariant<char, wchar_t, PolicyColumns{
    .nameForm = NameForm::Wide, .convertsText = true, .unicodeEngine = true, .charsets = {Charset::Utf8, Charset::Utf32},
    .nullErrorTextIsNull = true, .companion = Companion::SignalHub, .textArguments = TextArgumentCheck::StorageKind}>;

// The makers, one a class: plain new, returned as the contract (NarrowMakers.cpp).
iVelmoT<char>* make_iVelmoA_CCP_313asc(const char* enginePath);
iVelmoT<char>* make_iVelmoA_CCP_313uni(const char* enginePath);
iVelmoT<char>* make_iVelmoA_CCP_314(const char* enginePath);
iVelmoT<char>* make_iVelmoA_UTF8_313asc(const char* enginePath);
iVelmoT<char>* make_iVelmoA_UTF8_313uni(const char* enginePath);
iVelmoT<char>* make_iVelmoA_UTF8_314(const char* enginePath);

}  // namespace velmoifc_2_21
