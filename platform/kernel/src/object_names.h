// Private helpers for object names, shared by the registry and kernel files.
#pragma once

#include "kernel/registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace kernel::detail
{

// Case folding of names (ASCII and Latin-1 letters).
char16_t fold_char(char16_t c);
bool same_name(std::u16string_view a, std::u16string_view b);

// The object name of the attributes as UTF-16; STATUS_OBJECT_NAME_INVALID
// without a name, STATUS_INVALID_PARAMETER for a malformed counted string or
// a relative name (RootDirectory).
NTSTATUS object_name(POBJECT_ATTRIBUTES oa, std::u16string* out);

// Splits "\A\B\C" into A, B, C; false when the path does not start with a
// backslash or has an empty component.
bool split_path(std::u16string_view path, std::vector<std::u16string>* parts);

// Broken rule unless the caller runs at PASSIVE_LEVEL.
void require_passive(const char* routine);

} // namespace kernel::detail
