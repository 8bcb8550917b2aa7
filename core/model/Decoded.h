#pragma once

#include "core/support/Result.h"

// What a decoder hands back: the value, or one line that says why the input was
// refused (an Error whose code is std::errc::invalid_argument; its message goes
// without the error prefix that the reply line puts in front). Decoders of outside input
// never throw; they return this.
using DecodeError = Error;

template <class T>
using Decoded = Result<T>;
