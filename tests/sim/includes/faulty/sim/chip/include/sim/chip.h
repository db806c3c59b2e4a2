// A chip header that breaks the rule, for the check's own test.
#pragma once

#include "kvring.h"
#include "sim/device.h"
#include "core/DevExt.h"
#include "kernel/io.h"
#include "tools/host/server.h"
#include <cstdint>
#include <wx/wx.h>
