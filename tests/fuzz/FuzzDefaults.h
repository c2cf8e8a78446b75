// libFuzzer options a target picks for itself, for use from its LLVMFuzzerInitialize. libFuzzer reads its flags
// after that call, so an option added here applies to every run of the target, and one named on the command line
// wins over the target's choice.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace fuzzdefaults {

// Appends each "-name=value" of Defaults whose name the command line does not give already.
inline void AddDefaultFlags(int* Argc, char*** Argv, std::initializer_list<const char*> Defaults) {
  static std::vector<char*> args;
  args.assign(*Argv, *Argv + *Argc);
  for (const char* flag : Defaults) {
    const std::string_view name(flag, std::strcspn(flag, "="));
    bool given = false;
    for (int i = 1; i < *Argc; ++i) {
      const std::string_view arg((*Argv)[i]);
      given = given || (arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '='));
    }
    if (!given) args.push_back(const_cast<char*>(flag));
  }
  *Argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  *Argv = args.data();
}

}  // namespace fuzzdefaults
