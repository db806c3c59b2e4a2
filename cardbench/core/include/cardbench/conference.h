// The conference page's logic: conferences made, deleted, filled and
// emptied through the library, the list of every conference with its
// members, and the random filling of the system with conferences.
#pragma once

#include "cardbench/hooks.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace cardbench
{

class ConfCore
{
  public:
    static constexpr int kColumns = 10;
    using Row = std::array<std::string, kColumns>;

    // What the add and remove buttons act with, read from the controls.
    struct Members
    {
        int id = 0;             // edit 1183
        bool all = false;       // 1186 "所有通道"
        unsigned first = 0;     // 1184
        unsigned last = 0;      // 1185
        int ch = 0;             // selection of 1209
        uint16_t attribute = 0; // selection of 1288
        uint16_t priority = 0;  // selection of 1296
        int volume = 0;         // selection of 1289 - 6
        int mask_dtmf = 0;      // 1204
        int leave_previous = 0; // 1203
    };

    // The five values of the random-conference dialog 143.
    struct RandomValues
    {
        int members = 12; // 1199 "每组实际成员数"
        int max_member = 480;
        int max_speaker = 480;
        int max_speaking = 10;
        int max_silence = 5;
    };

    explicit ConfCore(Hooks& hooks) : hooks_(hooks) {}

    // The rows of list 1174 as the library has them now: one per member,
    // one for a conference without members; at most the library's
    // KVD_MAX_CONF conferences of at most KVD_MAX_CONF_PARTY members.
    std::vector<Row> UpdateConfList();

    // 1292: the new identifier, or -1 after the box.
    int EstablishConf(int max_member, int max_speaker, int max_speaking, int max_silence,
                      bool del_when_empty);
    // 1293: true when it was deleted (the list wants a refresh).
    bool DelConf(int id);
    // 1290: true when the list wants a refresh.
    bool AddToConf(const Members& m);
    // 1291 (the list is not refreshed).
    void LeaveConf(const Members& m);
    // 1295: deletes the first conference until none is left; the first
    // failure ends it with the box.
    void ReleaseAll();
    // 1198 after the dialog's OK: true when the list wants a refresh. rand
    // gives numbers from 0 to 32767. Members are drawn without replacement
    // from the channels not drawn yet, so a group ends when every channel has
    // been tried.
    bool RandomConfs(const RandomValues& v, uint16_t priority, const std::function<int()>& rand);

  private:
    Hooks& hooks_;
};

} // namespace cardbench
