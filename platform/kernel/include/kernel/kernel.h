// Everything the driver uses of the kernel.
#pragma once

#include "kernel/types.h"
#include "kernel/irql.h"
#include "kernel/context.h"

#if __has_include("kernel/sync.h")
#include "kernel/sync.h"
#endif
#if __has_include("kernel/dpc.h")
#include "kernel/dpc.h"
#endif
#if __has_include("kernel/interrupt.h")
#include "kernel/interrupt.h"
#endif
#if __has_include("kernel/time.h")
#include "kernel/time.h"
#endif
#if __has_include("kernel/debug.h")
#include "kernel/debug.h"
#endif
#if __has_include("kernel/rtl.h")
#include "kernel/rtl.h"
#endif
#if __has_include("kernel/except.h")
#include "kernel/except.h"
#endif
#if __has_include("kernel/pool.h")
#include "kernel/pool.h"
#endif
#if __has_include("kernel/registry.h")
#include "kernel/registry.h"
#endif
#if __has_include("kernel/files.h")
#include "kernel/files.h"
#endif
#if __has_include("kernel/mdl.h")
#include "kernel/mdl.h"
#endif
#if __has_include("kernel/regaccess.h")
#include "kernel/regaccess.h"
#endif
#if __has_include("kernel/io.h")
#include "kernel/io.h"
#endif
