// The cells of the channel list (list 1000): one row per channel, 38
// columns. The window shows them through a virtual list; the poll writes
// them, and every write that changes a cell marks its row for redrawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cardbench
{

struct ListColumn
{
    const char* title;
    int width;
    bool left; // left-aligned
};

class ChannelList
{
  public:
    static constexpr int kColumns = 38;
    enum Column
    {
        kCh = 0,
        kType = 1,
        kState = 2,
        kDtmf = 3,
        kCallee = 4,
        kCaller = 5,
        kOriginal = 6,
        kPlayTime = 7,
        kPlayPercent = 8,
        kPlayInfo = 9,
        kRecTime = 10,
        kTone = 12,
        kBargeIn = 13,
        kSound = 14,
        kVoltage = 15,
        kEnergy = 16,
        kEchoTrap = 17,
        kPeakFreq = 18,
        kRxCas = 19,
        kRxR2 = 21,
        kReason = 23,
        kDuration = 24,
        kCallOutStats = 26,
        kCallInStats = 27,
    };
    // The 38 columns in their order (28 to 37 untitled, width 0).
    static const ListColumn& column(int c);

    // Deletes every row and inserts rows "0" to rows - 1.
    void Build(int rows);
    int rows() const { return rows_; }

    const std::string& cell(int row, int col) const;
    // Writes the cell (a row or column outside the list is left alone); the
    // row is marked for redrawing when the text changes.
    void Set(int row, int col, const std::string& text);

    // Cell writes since Build (each Set that reaches a cell counts).
    uint64_t writes() const { return writes_; }
    // The rows whose cells changed since the last call, ascending.
    std::vector<int> TakeChangedRows();

  private:
    int rows_ = 0;
    std::vector<std::string> cells_; // rows_ x kColumns
    std::vector<uint8_t> changed_;
    std::vector<int> changed_rows_;
    uint64_t writes_ = 0;
};

} // namespace cardbench
