// A small driver for the host tests. Each PCI function it is given becomes a
// device: the first "\\.\HT-0" (any number of opens), the second "\\.\HT-1"
// (one process at a time). Its controls are what the tests send through the
// machine host.
#pragma once

#include "kernel/kernel.h"
#include "sim/machine.h"

#include <atomic>

namespace hosttest
{

constexpr ULONG kWho = CTL_CODE(0x8000, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS); // out: process id (8 bytes)
constexpr ULONG kEcho = CTL_CODE(0x8000, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS); // out = in
constexpr ULONG kMap =
    CTL_CODE(0x8000, 0x802, METHOD_BUFFERED, FILE_ANY_ACCESS); // in: size; out: user address
constexpr ULONG kCheck =
    CTL_CODE(0x8000, 0x803, METHOD_BUFFERED, FILE_ANY_ACCESS); // out: byte sum of the block
constexpr ULONG kUnmap = CTL_CODE(0x8000, 0x804, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kPlusOne = CTL_CODE(0x8000, 0x805, METHOD_NEITHER, FILE_ANY_ACCESS); // out[i] = in[i] + 1
constexpr ULONG kPoke =
    CTL_CODE(0x8000, 0x806, METHOD_NEITHER, FILE_ANY_ACCESS); // in: address; writes kPokeValue
constexpr ULONG kSlowEcho = CTL_CODE(0x8000, 0x807, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Waits until a release comes; a release fails (not ready) while no hold waits.
constexpr ULONG kHold = CTL_CODE(0x8000, 0x808, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kRelease = CTL_CODE(0x8000, 0x809, METHOD_BUFFERED, FILE_ANY_ACCESS);

constexpr ULONG kPokeValue = 0x11223344;
// The block's bytes as the driver fills them.
inline unsigned char pattern(size_t i)
{
    return static_cast<unsigned char>(0xA5 + i * 7);
}

NTSTATUS TestDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path);
// Plugs the two bare functions the driver's devices stand on.
void plug_test_functions(sim::Machine& machine);

extern std::atomic<unsigned> g_cleanups;
extern std::atomic<unsigned> g_closes;

} // namespace hosttest
