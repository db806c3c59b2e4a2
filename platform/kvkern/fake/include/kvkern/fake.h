// A scriptable stand-in of the board API library for tests: it defines every
// function of kvkern.h. Link it in place of the library.
//
// Each call is logged with its input arguments (out-parameters are not
// logged; KvdEvt_ModeSet logs the record's mode, whether it has a post
// routine, and its context) and answered, in this order, by:
//   1. the script of the function for the call's first argument, then the
//      script of the function for every call: a queued reply if there is one,
//      else the standing reply if one is set;
//   2. otherwise the built-in behaviour: the checks that every function keeps
//      (boards enabled, channel/span/circuit/board numbers in range, required
//      out-buffers present), then the default reply: 0 with out-parameters
//      zeroed or empty, except where the list below says otherwise.
// A scripted reply is returned as it stands, whatever the state; its values
// are written into the out-parameters, never past their documented sizes.
//
// How a reply fills the out-parameters:
//   text      number and digit getters, KvdVox_QueryWaitDtmf, KvdSys_GetLastErrMsg,
//             first character for KvdVox_GetFirstDtmfCode / GetLastDtmfCode
//   values    int and 16-bit out-parameters in argument order; the words of
//             KVD_PLAY_INFO, KVD_REC_INFO, KVD_PCM_INFO; KVD_CONF_INFO as
//             {members, speakers, speaking}; the identifier lists;
//             KVD_BUS_INFO as {to bus, volume, listen from, listener...}
//   bytes     KvdSys_ReadBoardUserData, KvdSs7_GetMtp2Msu, and the bytes that
//             KvdSs7_GetMsu / KvdHdlc_GetMsu point to (null when empty)
//   error     when set, the last-error text the call leaves as it stands
//             (with error_code); a reply of -1 without one leaves
//             "<function> failed". Built-in failures leave "<function>: why".
//
// Built-in replies that are not 0: KvdSys_GetMaxCh / GetMaxPcm /
// GetMaxUsableBoard and KvdSpy_GetMaxCic give the configured counts;
// KvdVox_QueryPlayInfo and QueryRecInfo give 1; KvdChl_SearchIdleChCallout
// gives -1; KvdLnk_GetChBusInfo gives -2; KvdSys_StartTimer gives identifiers
// from 1; KvdSys_GetLastErrMsg / GetLastErrMsgCode give the last error.
// KvdSys_EnableBoard / EnableBoardEx enable (refused while enabled and when no
// board is configured); KvdSys_DisableBoard disables and stops the timers.
// Refused as kvkern.h says: user data beyond KVD_USER_DATA_SIZE, a timer of
// less than 1 ms, stopping a timer that does not run, a channel list with an
// entry that is no channel. Event mode and filters work as kvkern.h
// describes; events come from fire() and from the timers as the clock
// advances.
//
// The fake is one process-wide object; reset() before each test.
#pragma once

#include "kvkern.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kvkern::fake
{

struct Config
{
    bool enabled = false; // start with the boards enabled
    int max_ch = 30;      // cut to KVD_MAX_CH, as the library promises (a script may report more)
    int max_pcm = 1;
    int max_boards = 1;
    int max_cic = 0;
};

// The fake's error numbers (KvdSys_GetLastErrMsgCode).
enum Error : int
{
    kErrNotEnabled = 1,
    kErrRange = 2,    // a channel, span, circuit or board number out of range
    kErrArgument = 3, // a null buffer, a bad size, code or mode
    kErrState = 4,    // already enabled, no such timer
    kErrNoBoard = 5,
    kErrScripted = 6, // a scripted failure without a code of its own
};

struct Reply
{
    int result = 0;
    std::string text;
    std::vector<int32_t> values;
    std::vector<uint8_t> bytes;
    std::string error; // empty: none
    int error_code = kErrScripted;
};

// The words of an all-int32 record, in order, for Reply::values.
template <class Record> std::vector<int32_t> words_of(const Record& r)
{
    static_assert(sizeof(Record) % sizeof(int32_t) == 0);
    const auto* w = reinterpret_cast<const int32_t*>(&r);
    return {w, w + sizeof(Record) / sizeof(int32_t)};
}

// One input argument: a number, a text (null pointer: std::monostate), a list
// of numbers (channel and index lists) or bytes, or a caller buffer's address.
using Arg = std::variant<std::monostate, int64_t, std::string, std::vector<int64_t>, std::vector<uint8_t>,
                         const void*>;

struct Call
{
    std::string fn;
    std::vector<Arg> args;
    int result = 0;
    int64_t at_ms = 0; // the fake's clock when the call was made

    int64_t num(size_t i) const { return std::get<int64_t>(args.at(i)); }
    // "KvdChl_CallOut(3, \"15533330000\", \"8501234679\")": numbers in
    // decimal, texts quoted (NULL for a null one), lists as {1, 2}, bytes as
    // [81 11], addresses as "buffer".
    std::string str() const;
};

class Script
{
  public:
    // The reply of every call not answered by a queued one.
    Script& always(Reply r);
    // One reply, for the next call; queued ones are used in order.
    Script& then(Reply r);
    Script& clear();

  private:
    friend struct State;
    bool has_always_ = false;
    Reply always_;
    std::deque<Reply> queue_;
};

void reset(const Config& config = {});

// The script of a function (all calls, or calls whose first argument is
// first_arg), valid until reset(). An unknown function name throws
// std::invalid_argument.
Script& script(std::string_view fn);
Script& script(std::string_view fn, int64_t first_arg);

std::vector<Call> calls();
std::vector<Call> calls(std::string_view fn);
// The str() of every call, for comparing with a list of expected calls.
std::vector<std::string> call_texts();
void clear_calls();

// An event as the library would post it: delivered through the event mode's
// target when the mode is set and the filter lets (code, wParam as the
// channel) through; codes outside 0 to KVD_EVT_CODES - 1 pass every filter.
// Returns whether it was delivered. The target is called on this thread.
bool fire(int code, uint32_t wParam, uint32_t lParam);

// The fake's clock in milliseconds (0 after reset). advance() and set_now()
// move it on (never back) and fire each timer expiry that falls due, in time
// order.
int64_t now_ms();
void advance(int64_t ms);
void set_now(int64_t ms);

} // namespace kvkern::fake
