// Functions taken from a library loaded at run time (dlopen), for the libraries only some runs need.
#pragma once

#include <dlfcn.h>

#include <type_traits>

namespace plat {

// Sets Fn to the library's function Name (Fn's type must be that function's); false when the library lacks it.
template <typename TFn>
bool TakeSymbol(void* Library, TFn& Fn, const char* Name) {
  static_assert(std::is_pointer_v<TFn>);
  Fn = reinterpret_cast<TFn>(::dlsym(Library, Name));
  return Fn != nullptr;
}

}  // namespace plat
