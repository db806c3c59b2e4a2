// The texts that the channel list and the basic page show for the library's
// codes.
#pragma once

#include <string>

namespace cardbench
{

std::string StateText(int state);       // column 2
std::string ToneText(int tone);         // column 12
std::string PlayResultText(int result); // column 9
std::string CallOutProcText(int proc);  // edit 1024 of the basic page
// Column 1: the type, with the direction for types 0 to 3 (dir_result is
// what KvdChl_GetCallDir returned, dir what it wrote).
std::string TypeText(int type, int dir_result, int dir);
// Column 23 for a release reason; code 13 is told apart by the call-failure
// reason.
std::string ReleaseReasonText(int reason, int fail_reason);

} // namespace cardbench
