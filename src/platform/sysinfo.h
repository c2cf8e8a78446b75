// Facts about the machine: the processors we may run on, and the operating system's version text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The number of processors this process may run on (its affinity mask); 1 when the mask cannot be read
// or is empty.
int ProcessorCount();

// The value of an environment variable of this process; nullopt when it is not set.
std::optional<std::string> EnvironmentValue(const char* Name);

// The operating system's version for reports: the distribution's PRETTY_NAME from /etc/os-release (else
// /usr/lib/os-release), then a space and the kernel's name and release ("Debian GNU/Linux 12 (bookworm)
// Linux 6.1.0-18-amd64"); only the kernel part when no release file names the distribution.
std::u16string OSVersionText();
// The same from given texts: the content of an os-release file and the kernel's name and release.
std::u16string FormatOSVersionText(std::string_view osRelease, std::string_view kernelName,
                                   std::string_view kernelRelease);

}  // namespace plat
