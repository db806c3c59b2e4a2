// The SS1 page's logic: the low-level SS1 calls on the program's current
// channel g_nCurCh and the loop-back of a span.
#pragma once

#include "cardbench/hooks.h"

#include <string>

namespace cardbench
{

extern const char kBadSpan[];

class Ss1Core
{
  public:
    explicit Ss1Core(Hooks& hooks) : hooks_(hooks) {}

    // The radio pairs' indexes (-1: neither button chosen) and the
    // loop-back check box, read from the controls.
    int rx_mode = -1;   // 1231 "后向" 0 / 1232 "前向" 1
    int rx_switch = -1; // 1233 "关" 0 / 1234 "开" 1
    int tx_mode = -1;   // 1238 "后向" 0 / 1239 "前向" 1
    int loop_back = 0;  // 1319

    // The buttons. Those that show a number give the new text of its edit
    // (GetRxR2 gives the old text back after a failure).
    void SetDetectR2Mode();                      // 1235
    std::string GetRxR2(const std::string& old); // 1242 into 1243
    void TxCas(const std::string& edit1236);     // 1194
    std::string GetRxCas();                      // 1244 into 1245
    void StartTxR2(const std::string& edit1237); // 1240
    void StopTxR2();                             // 1241
    // 1317: the span typed or chosen in combo 1320, checked against the
    // library's span count.
    void SetPcmLoopBack(const std::string& combo1320);

  private:
    Hooks& hooks_;
};

} // namespace cardbench
