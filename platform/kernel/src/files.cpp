// Kernel files below the system root: confined name lookup without regard to
// case, share modes, synchronous reads and writes.
#include "kernel/files.h"

#include "kernel/irql.h"
#include "kernel/rtl.h"
#include "object_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>

namespace kernel
{
namespace
{

struct OpenFile
{
    dev_t dev;
    ino_t ino;
    bool read, write, del;
    ULONG share;
};

// Open files of one kernel, for share modes; shared with the file objects so
// that it lives as long as the last of them.
struct Sharing
{
    std::mutex m;
    std::list<OpenFile> open;
};

struct FileState
{
    std::mutex m;
    std::string root;
    std::shared_ptr<Sharing> sharing = std::make_shared<Sharing>();
};

FileState& files_of(Kernel& k)
{
    return k.state<FileState>();
}

struct FileObject : HandleObject
{
    int fd = -1;
    std::string name;
    bool read = false, write = false, synchronous = false;
    std::mutex m;
    uint64_t position = 0;
    std::shared_ptr<Sharing> sharing;
    std::list<OpenFile>::iterator entry;

    ~FileObject() override
    {
        if (sharing)
        {
            std::lock_guard<std::mutex> g(sharing->m);
            sharing->open.erase(entry);
        }
        if (fd >= 0)
            ::close(fd);
    }
    std::string describe() const override { return "file " + name; }
};

NTSTATUS status_of_errno(int e)
{
    switch (e)
    {
    case ENOENT:
        return STATUS_OBJECT_NAME_NOT_FOUND;
    case ENOTDIR:
        return STATUS_OBJECT_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ELOOP:
        return STATUS_ACCESS_DENIED;
    case EISDIR:
        return STATUS_FILE_IS_A_DIRECTORY;
    case ENOSPC:
        return STATUS_DISK_FULL;
    case EEXIST:
        return STATUS_OBJECT_NAME_COLLISION;
    default:
        return STATUS_UNSUCCESSFUL;
    }
}

bool starts_with_folded(std::u16string_view s, std::u16string_view prefix)
{
    return s.size() >= prefix.size() && detail::same_name(s.substr(0, prefix.size()), prefix);
}

bool valid_component(const std::u16string& c)
{
    if (c.empty() || c == u"." || c == u"..")
        return false;
    for (char16_t ch : c)
        if (ch < 0x20 || ch == u'/' || ch == u'<' || ch == u'>' || ch == u':' || ch == u'"' || ch == u'|' ||
            ch == u'?' || ch == u'*')
            return false;
    return true;
}

std::string real_path(const std::string& p)
{
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

bool inside(const std::string& real, const std::string& root)
{
    return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || real[root.size()] == '/'));
}

// The entry of folder `dir` that names `want` (exact match first, else the
// first case-insensitive match in byte order); empty when none.
std::string find_entry(const std::string& dir, const std::string& want)
{
    struct stat st;
    if (::lstat((dir + "/" + want).c_str(), &st) == 0)
        return want;
    std::u16string wanted = utf16_from_utf8(want);
    std::vector<std::string> matches;
    if (DIR* d = ::opendir(dir.c_str()))
    {
        while (dirent* e = ::readdir(d))
        {
            std::string n = e->d_name;
            if (n != "." && n != ".." && detail::same_name(utf16_from_utf8(n), wanted))
                matches.push_back(n);
        }
        ::closedir(d);
    }
    if (matches.empty())
        return {};
    return *std::min_element(matches.begin(), matches.end());
}

struct Resolved
{
    std::string path; // host path to open (real path when it exists)
    bool exists = false;
};

NTSTATUS resolve(const std::string& root, const std::u16string& name, Resolved* out)
{
    std::u16string_view rest;
    std::u16string_view n = name;
    if (starts_with_folded(n, u"\\SystemRoot\\"))
        rest = n.substr(12);
    else if (starts_with_folded(n, u"\\??\\C:\\Windows\\"))
        rest = n.substr(15);
    else
        return STATUS_OBJECT_PATH_NOT_FOUND;
    std::vector<std::u16string> parts;
    if (!detail::split_path(std::u16string(u"\\") + std::u16string(rest), &parts))
        return STATUS_OBJECT_NAME_INVALID;
    for (const auto& p : parts)
        if (!valid_component(p))
            return STATUS_OBJECT_NAME_INVALID;
    if (root.empty())
        return STATUS_OBJECT_PATH_NOT_FOUND;
    std::string real_root = real_path(root);
    if (real_root.empty())
        return STATUS_OBJECT_PATH_NOT_FOUND;
    std::string dir = real_root;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        bool last = i + 1 == parts.size();
        std::string want = utf8_from_utf16(parts[i].data(), parts[i].size());
        std::string entry = find_entry(dir, want);
        if (entry.empty())
        {
            if (!last)
                return STATUS_OBJECT_PATH_NOT_FOUND;
            out->path = dir + "/" + want;
            out->exists = false;
            return STATUS_SUCCESS;
        }
        std::string candidate = dir + "/" + entry;
        std::string real = real_path(candidate);
        if (real.empty())
        {
            // A link to nothing: refuse rather than create through it.
            struct stat st;
            if (::lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                return STATUS_ACCESS_DENIED;
            return status_of_errno(errno);
        }
        if (!inside(real, real_root))
            return STATUS_ACCESS_DENIED;
        struct stat st;
        if (::stat(real.c_str(), &st) != 0)
            return status_of_errno(errno);
        if (!last)
        {
            if (!S_ISDIR(st.st_mode))
                return STATUS_OBJECT_PATH_NOT_FOUND;
            dir = real;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            return STATUS_FILE_IS_A_DIRECTORY;
        if (!S_ISREG(st.st_mode))
            return STATUS_ACCESS_DENIED;
        out->path = real;
        out->exists = true;
    }
    return STATUS_SUCCESS;
}

ACCESS_MASK file_access(ACCESS_MASK a)
{
    if (a & (GENERIC_ALL | MAXIMUM_ALLOWED))
        a |= FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
    if (a & GENERIC_READ)
        a |= FILE_GENERIC_READ;
    if (a & GENERIC_WRITE)
        a |= FILE_GENERIC_WRITE;
    return a;
}

bool conflicts(const OpenFile& a, const OpenFile& b)
{
    auto refuses = [](const OpenFile& holder, const OpenFile& other)
    {
        return (other.read && !(holder.share & FILE_SHARE_READ)) ||
               (other.write && !(holder.share & FILE_SHARE_WRITE)) ||
               (other.del && !(holder.share & FILE_SHARE_DELETE));
    };
    return refuses(a, b) || refuses(b, a);
}

NTSTATUS file_of(HANDLE h, std::shared_ptr<FileObject>* out)
{
    auto obj = reference_handle(h);
    if (!obj)
        return STATUS_INVALID_HANDLE;
    auto f = std::dynamic_pointer_cast<FileObject>(obj);
    if (!f)
        return STATUS_OBJECT_TYPE_MISMATCH;
    *out = std::move(f);
    return STATUS_SUCCESS;
}

NTSTATUS finish(PIO_STATUS_BLOCK iosb, NTSTATUS st, ULONG_PTR information)
{
    iosb->Status = st;
    iosb->Information = information;
    return st;
}

// The offset a transfer starts at, or a status.
NTSTATUS start_offset(FileObject& f, PLARGE_INTEGER byte_offset, bool writing, uint64_t* out)
{
    bool use_position = !byte_offset || (byte_offset->u.HighPart == -1 &&
                                         byte_offset->u.LowPart == FILE_USE_FILE_POINTER_POSITION);
    if (writing && byte_offset && byte_offset->u.HighPart == -1 &&
        byte_offset->u.LowPart == FILE_WRITE_TO_END_OF_FILE)
    {
        struct stat st;
        if (::fstat(f.fd, &st) != 0)
            return status_of_errno(errno);
        *out = uint64_t(st.st_size);
        return STATUS_SUCCESS;
    }
    if (use_position)
    {
        if (!f.synchronous)
            return STATUS_INVALID_PARAMETER;
        *out = f.position;
        return STATUS_SUCCESS;
    }
    if (byte_offset->QuadPart < 0)
        return STATUS_INVALID_PARAMETER;
    *out = uint64_t(byte_offset->QuadPart);
    return STATUS_SUCCESS;
}

NTSTATUS transfer(const char* routine, HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PIO_STATUS_BLOCK iosb,
                  PVOID buffer, ULONG length, PLARGE_INTEGER byte_offset, bool writing)
{
    detail::require_passive(routine);
    std::shared_ptr<FileObject> f;
    NTSTATUS st = file_of(file, &f);
    if (!NT_SUCCESS(st))
        return st;
    if (!iosb || event || apc || (length && !buffer))
        return STATUS_INVALID_PARAMETER;
    if (writing ? !f->write : !f->read)
        return finish(iosb, STATUS_ACCESS_DENIED, 0);
    std::lock_guard<std::mutex> g(f->m);
    uint64_t at = 0;
    st = start_offset(*f, byte_offset, writing, &at);
    if (!NT_SUCCESS(st))
        return finish(iosb, st, 0);
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length)
    {
        ssize_t n = writing ? ::pwrite(f->fd, p + done, length - done, off_t(at + done))
                            : ::pread(f->fd, p + done, length - done, off_t(at + done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return finish(iosb, status_of_errno(errno), done);
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    if (f->synchronous)
        f->position = at + done;
    if (!writing && length && done == 0)
        return finish(iosb, STATUS_END_OF_FILE, 0);
    return finish(iosb, STATUS_SUCCESS, done);
}

} // namespace

void set_system_root(const std::string& host_folder, Kernel& k)
{
    FileState& s = files_of(k);
    std::lock_guard<std::mutex> g(s.m);
    s.root = host_folder;
}

std::string system_root(Kernel& k)
{
    FileState& s = files_of(k);
    std::lock_guard<std::mutex> g(s.m);
    return s.root;
}

} // namespace kernel

NTSTATUS ZwCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                      PIO_STATUS_BLOCK IoStatusBlock, PLARGE_INTEGER AllocationSize, ULONG FileAttributes,
                      ULONG ShareAccess, ULONG CreateDisposition, ULONG CreateOptions, PVOID EaBuffer,
                      ULONG EaLength)
{
    using namespace kernel;
    (void)AllocationSize;
    (void)FileAttributes;
    (void)EaLength;
    detail::require_passive("ZwCreateFile");
    if (!FileHandle || !IoStatusBlock || EaBuffer || CreateDisposition > FILE_OVERWRITE_IF ||
        (CreateOptions & FILE_DIRECTORY_FILE))
        return STATUS_INVALID_PARAMETER;
    std::u16string name;
    NTSTATUS st = detail::object_name(ObjectAttributes, &name);
    if (!NT_SUCCESS(st))
        return finish(IoStatusBlock, st, 0);
    Kernel& k = Kernel::current();
    FileState& fs = files_of(k);
    std::string root;
    std::shared_ptr<Sharing> sharing;
    {
        std::lock_guard<std::mutex> g(fs.m);
        root = fs.root;
        sharing = fs.sharing;
    }
    Resolved r;
    st = resolve(root, name, &r);
    if (!NT_SUCCESS(st))
        return finish(IoStatusBlock, st, 0);

    ACCESS_MASK access = file_access(DesiredAccess);
    bool want_read = access & FILE_READ_DATA;
    bool want_write = access & (FILE_WRITE_DATA | FILE_APPEND_DATA);
    bool truncate = false;
    ULONG_PTR info = FILE_OPENED;
    switch (CreateDisposition)
    {
    case FILE_OPEN:
        if (!r.exists)
            return finish(IoStatusBlock, STATUS_OBJECT_NAME_NOT_FOUND, FILE_DOES_NOT_EXIST);
        break;
    case FILE_CREATE:
        if (r.exists)
            return finish(IoStatusBlock, STATUS_OBJECT_NAME_COLLISION, FILE_EXISTS);
        info = FILE_CREATED;
        break;
    case FILE_OPEN_IF:
        info = r.exists ? FILE_OPENED : FILE_CREATED;
        break;
    case FILE_OVERWRITE:
        if (!r.exists)
            return finish(IoStatusBlock, STATUS_OBJECT_NAME_NOT_FOUND, FILE_DOES_NOT_EXIST);
        truncate = true;
        info = FILE_OVERWRITTEN;
        break;
    case FILE_OVERWRITE_IF:
        truncate = r.exists;
        info = r.exists ? FILE_OVERWRITTEN : FILE_CREATED;
        break;
    case FILE_SUPERSEDE:
        truncate = r.exists;
        info = r.exists ? FILE_SUPERSEDED : FILE_CREATED;
        break;
    }

    int flags = O_CLOEXEC | O_NOFOLLOW;
    bool host_write = want_write || truncate;
    flags |= want_read ? (host_write ? O_RDWR : O_RDONLY) : (host_write ? O_WRONLY : O_RDONLY);
    if (!r.exists)
        flags |= O_CREAT | O_EXCL;
    int fd = ::open(r.path.c_str(), flags, 0644);
    if (fd < 0)
        return finish(IoStatusBlock, status_of_errno(errno), 0);

    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->name = utf8_from_utf16(name.data(), name.size());
    f->read = want_read;
    f->write = want_write;
    f->synchronous = CreateOptions & (FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT);
    struct stat sb;
    if (::fstat(fd, &sb) != 0)
        return finish(IoStatusBlock, status_of_errno(errno), 0); // f closes fd
    OpenFile me{sb.st_dev, sb.st_ino, want_read, want_write, bool(access & DELETE), ShareAccess};
    {
        std::lock_guard<std::mutex> g(sharing->m);
        for (const OpenFile& o : sharing->open)
            if (o.dev == me.dev && o.ino == me.ino && conflicts(o, me))
                return finish(IoStatusBlock, STATUS_SHARING_VIOLATION, 0);
        f->entry = sharing->open.insert(sharing->open.end(), me);
        f->sharing = sharing;
    }
    if (truncate && ::ftruncate(fd, 0) != 0)
        return finish(IoStatusBlock, status_of_errno(errno), 0);
    *FileHandle = insert_handle(f, k);
    return finish(IoStatusBlock, STATUS_SUCCESS, info);
}

NTSTATUS ZwReadFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                    PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset,
                    PULONG Key)
{
    (void)ApcContext;
    (void)Key;
    return kernel::transfer("ZwReadFile", FileHandle, Event, ApcRoutine, IoStatusBlock, Buffer, Length,
                            ByteOffset, false);
}

NTSTATUS ZwWriteFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                     PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset,
                     PULONG Key)
{
    (void)ApcContext;
    (void)Key;
    return kernel::transfer("ZwWriteFile", FileHandle, Event, ApcRoutine, IoStatusBlock, Buffer, Length,
                            ByteOffset, true);
}

NTSTATUS ZwQueryInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                                ULONG Length, FILE_INFORMATION_CLASS FileInformationClass)
{
    using namespace kernel;
    detail::require_passive("ZwQueryInformationFile");
    std::shared_ptr<FileObject> f;
    NTSTATUS st = file_of(FileHandle, &f);
    if (!NT_SUCCESS(st))
        return st;
    if (!IoStatusBlock || !FileInformation)
        return STATUS_INVALID_PARAMETER;
    if (FileInformationClass != FileStandardInformation)
        return finish(IoStatusBlock, STATUS_INVALID_INFO_CLASS, 0);
    if (Length < sizeof(FILE_STANDARD_INFORMATION))
        return finish(IoStatusBlock, STATUS_INFO_LENGTH_MISMATCH, 0);
    struct stat sb;
    if (::fstat(f->fd, &sb) != 0)
        return finish(IoStatusBlock, status_of_errno(errno), 0);
    auto* info = static_cast<PFILE_STANDARD_INFORMATION>(FileInformation);
    info->AllocationSize.QuadPart = LONGLONG(sb.st_blocks) * 512;
    info->EndOfFile.QuadPart = LONGLONG(sb.st_size);
    info->NumberOfLinks = ULONG(sb.st_nlink);
    info->DeletePending = FALSE;
    info->Directory = FALSE;
    return finish(IoStatusBlock, STATUS_SUCCESS, sizeof(FILE_STANDARD_INFORMATION));
}
