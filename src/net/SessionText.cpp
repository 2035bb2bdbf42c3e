/*
 * Turns a type_info into a short class name, demangling it where cxxabi.h is available.
 */
#include "net/SessionText.hpp"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define ORV_HAS_CXXABI 1
#endif
#include <cstdlib>

namespace orv::net {

std::string TypeName(const std::type_info& type) {
    std::string name = type.name();
#ifdef ORV_HAS_CXXABI
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) name = demangled;
    // The demangler allocates its result with malloc; freeing null after a failure does nothing.
    std::free(demangled);
#endif
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    // Only names without a namespace still carry this prefix here.
    if (name.starts_with("class ")) name = name.substr(6);
    return name;
}

}  // namespace orv::net
