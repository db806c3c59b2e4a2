// The handle table and the in-memory registry hive of a kernel.
#include "kernel/registry.h"

#include "kernel/irql.h"
#include "kernel/pool.h"
#include "memory_internal.h"
#include "object_names.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace kernel
{

// ---- Names -------------------------------------------------------------------

namespace detail
{

char16_t fold_char(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    return c;
}

bool same_name(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold_char(a[i]) != fold_char(b[i]))
            return false;
    return true;
}

NTSTATUS object_name(POBJECT_ATTRIBUTES oa, std::u16string* out)
{
    if (!oa || !oa->ObjectName)
        return STATUS_OBJECT_NAME_INVALID;
    if (oa->RootDirectory)
        return STATUS_INVALID_PARAMETER;
    const UNICODE_STRING* n = oa->ObjectName;
    if ((n->Length & 1) || n->Length > n->MaximumLength || (n->Length && !n->Buffer))
        return STATUS_INVALID_PARAMETER;
    out->assign(n->Buffer ? n->Buffer : u"", n->Length / sizeof(WCHAR));
    return STATUS_SUCCESS;
}

bool split_path(std::u16string_view path, std::vector<std::u16string>* parts)
{
    parts->clear();
    if (path.empty() || path[0] != u'\\')
        return false;
    size_t at = 1;
    for (;;)
    {
        size_t end = path.find(u'\\', at);
        std::u16string_view part = path.substr(at, end == std::u16string_view::npos ? end : end - at);
        if (part.empty())
            return false;
        parts->emplace_back(part);
        if (end == std::u16string_view::npos)
            return true;
        at = end + 1;
    }
}

void require_passive(const char* routine)
{
    KIRQL irql = KeGetCurrentIrql();
    if (irql != PASSIVE_LEVEL)
        rule_violation("%s at IRQL %u; it may run at PASSIVE_LEVEL only", routine, unsigned(irql));
}

} // namespace detail

namespace
{

// ---- Handles -----------------------------------------------------------------

struct HandleState
{
    std::mutex m;
    std::map<uintptr_t, std::shared_ptr<HandleObject>> open;
    uint64_t next = 1;

    void shutdown(Kernel& k)
    {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> g(m);
            for (auto& [h, obj] : open)
            {
                char text[64];
                std::snprintf(text, sizeof text, "handle leak: %p, ", reinterpret_cast<void*>(h));
                lines.push_back(text + obj->describe());
            }
        }
        if (!lines.empty())
            detail::report_leaks(k, "handle leak", lines);
    }
};

HandleState& handles_of(Kernel& k)
{
    leak_report(k); // the leak state outlives this part's state
    return k.state<HandleState>();
}

// ---- Hive --------------------------------------------------------------------

struct Value
{
    std::u16string name;
    ULONG type = REG_NONE;
    std::vector<UCHAR> data;
};

struct KeyNode
{
    std::u16string name;
    KeyNode* parent = nullptr;
    std::vector<std::shared_ptr<KeyNode>> subkeys;
    std::vector<Value> values;
    bool permanent = false;
    bool deleted = false;

    KeyNode* child(std::u16string_view n) const
    {
        for (auto& s : subkeys)
            if (detail::same_name(s->name, n))
                return s.get();
        return nullptr;
    }
    Value* value(std::u16string_view n)
    {
        for (auto& v : values)
            if (detail::same_name(v.name, n))
                return &v;
        return nullptr;
    }
    std::string path() const
    {
        std::string p = parent ? parent->path() : std::string();
        return p + "\\" + utf8_from_utf16(name.data(), name.size());
    }
};

struct RegistryState
{
    std::mutex m;
    std::shared_ptr<KeyNode> root;

    RegistryState()
    {
        root = std::make_shared<KeyNode>();
        root->name = u"REGISTRY";
        root->permanent = true;
        KeyNode* machine = add(root.get(), u"MACHINE");
        machine->permanent = true;
        add(machine, u"SYSTEM")->permanent = true;
    }

    static KeyNode* add(KeyNode* parent, std::u16string_view name)
    {
        auto n = std::make_shared<KeyNode>();
        n->name = name;
        n->parent = parent;
        parent->subkeys.push_back(n);
        return n.get();
    }

    std::shared_ptr<KeyNode> shared(KeyNode* n) const
    {
        if (!n->parent)
            return root;
        for (auto& s : n->parent->subkeys)
            if (s.get() == n)
                return s;
        return nullptr;
    }

    // The node of parts (parts[0] must be REGISTRY), or the deepest existing
    // ancestor with *missing set to the number of missing components.
    KeyNode* walk(const std::vector<std::u16string>& parts, size_t* missing) const
    {
        *missing = parts.size();
        if (parts.empty() || !detail::same_name(parts[0], u"REGISTRY"))
            return nullptr;
        KeyNode* n = root.get();
        *missing = parts.size() - 1;
        for (size_t i = 1; i < parts.size(); ++i)
        {
            KeyNode* c = n->child(parts[i]);
            if (!c)
                return n;
            n = c;
            --*missing;
        }
        return n;
    }
};

RegistryState& registry_of(Kernel& k)
{
    return k.state<RegistryState>();
}

struct KeyObject : HandleObject
{
    std::shared_ptr<KeyNode> node;
    ACCESS_MASK access = 0;
    std::string describe() const override { return "key " + path; }
    std::string path;
};

ACCESS_MASK key_access(ACCESS_MASK a)
{
    if (a & (GENERIC_ALL | MAXIMUM_ALLOWED))
        a |= KEY_ALL_ACCESS;
    if (a & GENERIC_READ)
        a |= KEY_READ;
    if (a & GENERIC_WRITE)
        a |= KEY_WRITE;
    return a;
}

NTSTATUS open_or_create(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES oa, bool create,
                        PULONG disposition, const char* routine)
{
    detail::require_passive(routine);
    if (!handle)
        return STATUS_INVALID_PARAMETER;
    std::u16string name;
    NTSTATUS st = detail::object_name(oa, &name);
    if (!NT_SUCCESS(st))
        return st;
    std::vector<std::u16string> parts;
    if (!detail::split_path(name, &parts))
        return name.empty() || name[0] != u'\\' ? STATUS_OBJECT_PATH_SYNTAX_BAD : STATUS_OBJECT_NAME_INVALID;
    Kernel& k = Kernel::current();
    RegistryState& r = registry_of(k);
    auto obj = std::make_shared<KeyObject>();
    ULONG disp = REG_OPENED_EXISTING_KEY;
    {
        std::lock_guard<std::mutex> g(r.m);
        size_t missing = 0;
        KeyNode* n = r.walk(parts, &missing);
        if (!n || missing > (create ? 1u : 0u))
            return STATUS_OBJECT_NAME_NOT_FOUND;
        if (missing == 1)
        {
            n = RegistryState::add(n, parts.back());
            disp = REG_CREATED_NEW_KEY;
        }
        obj->node = r.shared(n);
        obj->path = n->path();
    }
    obj->access = key_access(access);
    *handle = insert_handle(obj, k);
    if (disposition)
        *disposition = disp;
    return STATUS_SUCCESS;
}

// The key of an open handle, or a status.
NTSTATUS key_of(HANDLE h, ACCESS_MASK needed, std::shared_ptr<KeyObject>* out)
{
    auto obj = reference_handle(h);
    if (!obj)
        return STATUS_INVALID_HANDLE;
    auto key = std::dynamic_pointer_cast<KeyObject>(obj);
    if (!key)
        return STATUS_OBJECT_TYPE_MISMATCH;
    if ((key->access & needed) != needed)
        return STATUS_ACCESS_DENIED;
    if (key->node->deleted)
        return STATUS_KEY_DELETED;
    *out = std::move(key);
    return STATUS_SUCCESS;
}

std::u16string value_name(PUNICODE_STRING n)
{
    if (!n || !n->Buffer)
        return {};
    return std::u16string(n->Buffer, n->Length / sizeof(WCHAR));
}

// The node of a UTF-8 path, or null. Caller holds the registry lock.
KeyNode* find_key(RegistryState& r, const std::string& path)
{
    std::vector<std::u16string> parts;
    if (!detail::split_path(utf16_from_utf8(path), &parts))
        return nullptr;
    size_t missing = 0;
    KeyNode* n = r.walk(parts, &missing);
    return missing ? nullptr : n;
}

} // namespace

// ---- Handle table ----------------------------------------------------------

HANDLE insert_handle(std::shared_ptr<HandleObject> object, Kernel& k)
{
    HandleState& s = handles_of(k);
    std::lock_guard<std::mutex> g(s.m);
    // Kernel handles have the top bit set, as the kernel's do.
    uintptr_t h = uintptr_t(0xFFFFFFFF80000000ull) + 4 * s.next++;
    s.open.emplace(h, std::move(object));
    return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<HandleObject> reference_handle(HANDLE handle, Kernel& k)
{
    HandleState& s = handles_of(k);
    std::lock_guard<std::mutex> g(s.m);
    auto it = s.open.find(reinterpret_cast<uintptr_t>(handle));
    return it == s.open.end() ? nullptr : it->second;
}

std::vector<std::string> open_handles(Kernel& k)
{
    HandleState& s = handles_of(k);
    std::lock_guard<std::mutex> g(s.m);
    std::vector<std::string> out;
    for (auto& [h, obj] : s.open)
        out.push_back(obj->describe());
    return out;
}

// ---- Registry for tests and the machine ---------------------------------

bool registry_key_exists(const std::string& path, Kernel& k)
{
    RegistryState& r = registry_of(k);
    std::lock_guard<std::mutex> g(r.m);
    return find_key(r, path) != nullptr;
}

bool registry_create_key(const std::string& path, Kernel& k)
{
    std::vector<std::u16string> parts;
    if (!detail::split_path(utf16_from_utf8(path), &parts))
        return false;
    RegistryState& r = registry_of(k);
    std::lock_guard<std::mutex> g(r.m);
    size_t missing = 0;
    KeyNode* n = r.walk(parts, &missing);
    if (!n)
        return false;
    for (size_t i = parts.size() - missing; i < parts.size(); ++i)
        n = RegistryState::add(n, parts[i]);
    return true;
}

std::vector<std::string> registry_subkeys(const std::string& path, Kernel& k)
{
    RegistryState& r = registry_of(k);
    std::lock_guard<std::mutex> g(r.m);
    std::vector<std::string> out;
    if (KeyNode* n = find_key(r, path))
        for (auto& s : n->subkeys)
            out.push_back(utf8_from_utf16(s->name.data(), s->name.size()));
    return out;
}

std::vector<RegistryValue> registry_values(const std::string& path, Kernel& k)
{
    RegistryState& r = registry_of(k);
    std::lock_guard<std::mutex> g(r.m);
    std::vector<RegistryValue> out;
    if (KeyNode* n = find_key(r, path))
        for (auto& v : n->values)
            out.push_back({utf8_from_utf16(v.name.data(), v.name.size()), v.type, v.data});
    return out;
}

std::optional<RegistryValue> registry_value(const std::string& path, const std::string& name, Kernel& k)
{
    RegistryState& r = registry_of(k);
    std::lock_guard<std::mutex> g(r.m);
    KeyNode* n = find_key(r, path);
    if (!n)
        return std::nullopt;
    Value* v = n->value(utf16_from_utf8(name));
    if (!v)
        return std::nullopt;
    return RegistryValue{utf8_from_utf16(v->name.data(), v->name.size()), v->type, v->data};
}

bool registry_set_value(const std::string& path, const RegistryValue& value, Kernel& k)
{
    RegistryState& r = registry_of(k);
    std::lock_guard<std::mutex> g(r.m);
    KeyNode* n = find_key(r, path);
    if (!n)
        return false;
    std::u16string name = utf16_from_utf8(value.name);
    if (Value* v = n->value(name))
    {
        v->type = value.type;
        v->data = value.data;
    }
    else
        n->values.push_back({name, value.type, value.data});
    return true;
}

bool registry_set_dword(const std::string& path, const std::string& name, ULONG value, Kernel& k)
{
    RegistryValue v{name, REG_DWORD, std::vector<UCHAR>(4)};
    std::memcpy(v.data.data(), &value, 4);
    return registry_set_value(path, v, k);
}

std::optional<ULONG> registry_dword(const std::string& path, const std::string& name, Kernel& k)
{
    auto v = registry_value(path, name, k);
    if (!v || v->type != REG_DWORD || v->data.size() != 4)
        return std::nullopt;
    ULONG out;
    std::memcpy(&out, v->data.data(), 4);
    return out;
}

} // namespace kernel

// ---- Kernel routines -----------------------------------------------------------

NTSTATUS ZwClose(HANDLE Handle)
{
    kernel::detail::require_passive("ZwClose");
    kernel::HandleState& s = kernel::handles_of(kernel::Kernel::current());
    std::shared_ptr<kernel::HandleObject> obj; // released after the table's lock
    {
        std::lock_guard<std::mutex> g(s.m);
        auto it = s.open.find(reinterpret_cast<uintptr_t>(Handle));
        if (it == s.open.end())
            kernel::rule_violation("ZwClose of %p, which is not an open handle", Handle);
        obj = std::move(it->second);
        s.open.erase(it);
    }
    return STATUS_SUCCESS;
}

NTSTATUS ZwCreateKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                     ULONG TitleIndex, PUNICODE_STRING Class, ULONG CreateOptions, PULONG Disposition)
{
    (void)TitleIndex;
    (void)Class;
    if (CreateOptions & ~ULONG(REG_OPTION_VOLATILE))
        return STATUS_INVALID_PARAMETER;
    return kernel::open_or_create(KeyHandle, DesiredAccess, ObjectAttributes, true, Disposition,
                                  "ZwCreateKey");
}

NTSTATUS ZwOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes)
{
    return kernel::open_or_create(KeyHandle, DesiredAccess, ObjectAttributes, false, nullptr, "ZwOpenKey");
}

NTSTATUS ZwSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG TitleIndex, ULONG Type, PVOID Data,
                       ULONG DataSize)
{
    (void)TitleIndex;
    kernel::detail::require_passive("ZwSetValueKey");
    std::shared_ptr<kernel::KeyObject> key;
    NTSTATUS st = kernel::key_of(KeyHandle, KEY_SET_VALUE, &key);
    if (!NT_SUCCESS(st))
        return st;
    if (DataSize && !Data)
        return STATUS_INVALID_PARAMETER;
    std::u16string name = kernel::value_name(ValueName);
    auto* bytes = static_cast<const UCHAR*>(Data);
    std::vector<UCHAR> data(bytes, bytes + DataSize);
    kernel::RegistryState& r = kernel::registry_of(kernel::Kernel::current());
    std::lock_guard<std::mutex> g(r.m);
    if (kernel::Value* v = key->node->value(name))
    {
        v->type = Type;
        v->data = std::move(data);
    }
    else
        key->node->values.push_back({name, Type, std::move(data)});
    return STATUS_SUCCESS;
}

NTSTATUS ZwQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                         KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass, PVOID KeyValueInformation,
                         ULONG Length, PULONG ResultLength)
{
    kernel::detail::require_passive("ZwQueryValueKey");
    std::shared_ptr<kernel::KeyObject> key;
    NTSTATUS st = kernel::key_of(KeyHandle, KEY_QUERY_VALUE, &key);
    if (!NT_SUCCESS(st))
        return st;
    if (KeyValueInformationClass != KeyValuePartialInformation || !ResultLength ||
        (Length && !KeyValueInformation))
        return STATUS_INVALID_PARAMETER;
    kernel::RegistryState& r = kernel::registry_of(kernel::Kernel::current());
    std::lock_guard<std::mutex> g(r.m);
    kernel::Value* v = key->node->value(kernel::value_name(ValueName));
    if (!v)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    constexpr ULONG fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
    ULONG need = fixed + ULONG(v->data.size());
    *ResultLength = need;
    if (Length < fixed)
        return STATUS_BUFFER_TOO_SMALL;
    auto* info = static_cast<PKEY_VALUE_PARTIAL_INFORMATION>(KeyValueInformation);
    info->TitleIndex = 0;
    info->Type = v->type;
    info->DataLength = ULONG(v->data.size());
    if (Length < need)
        return STATUS_BUFFER_OVERFLOW;
    if (!v->data.empty())
        std::memcpy(info->Data, v->data.data(), v->data.size());
    return STATUS_SUCCESS;
}

NTSTATUS ZwDeleteKey(HANDLE KeyHandle)
{
    kernel::detail::require_passive("ZwDeleteKey");
    std::shared_ptr<kernel::KeyObject> key;
    NTSTATUS st = kernel::key_of(KeyHandle, DELETE, &key);
    if (!NT_SUCCESS(st))
        return st;
    kernel::RegistryState& r = kernel::registry_of(kernel::Kernel::current());
    std::lock_guard<std::mutex> g(r.m);
    kernel::KeyNode* n = key->node.get();
    if (n->permanent)
        return STATUS_ACCESS_DENIED;
    if (!n->subkeys.empty())
        return STATUS_CANNOT_DELETE;
    n->deleted = true;
    auto& siblings = n->parent->subkeys;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [n](const std::shared_ptr<kernel::KeyNode>& s) { return s.get() == n; }),
                   siblings.end());
    return STATUS_SUCCESS;
}
