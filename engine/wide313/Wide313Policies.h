#pragma once
// The wide interfaces for engines of the 3.13 generation, one policy row each: client and engine
// character types, then the columns of InterfacePolicy.h. Plain function names and no companion
// library, so DLLGetSignalHub is never found, even when one lies beside the engine. Any path is
// accepted; neither a library that fails to load nor a converter that fails to open is an error
// here: the calls that need them fail instead.

#include "ForwardingInterface.h"

namespace velmoifc_2_21 {

// An engine of wide text: client text passes unchanged.
using iVelmoW_uni_313uni = InterfaceVariant<wchar_t, wchar_t, PolicyColumns{
    .nameForm = NameForm::Plain, .unicodeEngine = true, .charsets = {Charset::Utf32, Charset::Utf32}}>;
// An engine of narrow text in the locale's charset: every text converts from the client's UTF-32
// to that charset on the way in and back on the way out. The locale charset is read when the
// object is made (LC_CTYPE, else "LANG", else the codeset the C library reports).
using iVelmoW_uni_313asc = InterfaceVariant<wchar_t, char, PolicyColumns{
    .nameForm = NameForm::Plain, .convertsText = true, .unicodeEngine = false, .charsets = {Charset::Utf32, Charset::Locale}}>;

// Plain new; the caller releases it through iFactoryManage::Destroy (Wide313Makers.cpp).
iVelmoW_uni_313uni* make_iVelmoW_uni_313uni(const char* enginePath);
iVelmoW_uni_313asc* make_iVelmoW_uni_313asc(const char* enginePath);

}  // namespace velmoifc_2_21
