// Functions taken from a library loaded at run time (dlopen), for the libraries only some runs need.
#pragma once

#include <string>
#include <type_traits>

namespace plat {

// Loads the library at Path (an absolute path: no search through the environment's library paths) with every
// symbol bound now and kept local to it; it stays loaded for the process's life. Null when it cannot be loaded,
// Error then says why.
void* LoadLibraryFile(const std::string& Path, std::string& Error);

// The address of the library's symbol Name; null when the library lacks it.
void* LibrarySymbol(void* Library, const char* Name);

// Sets Fn to the library's function Name (Fn's type must be that function's); false when the library lacks it.
template <typename TFn>
bool TakeSymbol(void* Library, TFn& Fn, const char* Name) {
  static_assert(std::is_pointer_v<TFn>);
  Fn = reinterpret_cast<TFn>(LibrarySymbol(Library, Name));
  return Fn != nullptr;
}

// The same, naming the function in Missing when the library lacks it (a TLazyLibrary's table filling).
template <typename TFn>
bool TakeSymbol(void* Library, TFn& Fn, const char* Name, const char*& Missing) {
  if (TakeSymbol(Library, Fn, Name)) return true;
  Missing = Name;
  return false;
}

}  // namespace plat
