// Everything the driver uses of the kernel.
#pragma once

#include "kernel/types.h"
#include "kernel/irql.h"
#include "kernel/context.h"

#include "kernel/sync.h"
#include "kernel/dpc.h"
#include "kernel/interrupt.h"
#include "kernel/time.h"
#include "kernel/debug.h"
#include "kernel/rtl.h"
#include "kernel/except.h"
#include "kernel/pool.h"
#include "kernel/registry.h"
#include "kernel/files.h"
#include "kernel/mdl.h"
#include "kernel/regaccess.h"
#include "kernel/io.h"
