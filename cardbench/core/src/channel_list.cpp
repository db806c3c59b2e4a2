#include "cardbench/channel_list.h"

#include <algorithm>

namespace cardbench
{

namespace
{

const ListColumn kColumnTable[ChannelList::kColumns] = {
    {"Ch", 24, true},
    {"类型", 60, false},
    {"状态", 60, false},
    {"DTMF接收缓冲区", 100, false},
    {"被叫号码", 80, false},
    {"主叫号码", 80, false},
    {"原主被叫", 80, false},
    {"放音时间", 45, false},
    {"P%", 30, false},
    {"PlayInf", 55, false},
    {"录音时间", 55, false},
    {"RecInf", 55, false},
    {"信号音", 60, false},
    {"BargeIn", 24, false},
    {"有声", 40, false},
    {"电平", 40, false},
    {"全频能量", 70, false},
    {"回波", 30, true},
    {"峰值频率", 50, false},
    {"RxCAS", 45, false},
    {"TxCAS", 45, false},
    {"RxR2", 45, false},
    {"TxR2", 45, false},
    {"挂起原因", 160, false},
    {"状态时间", 60, false},
    {"闭塞对端", 120, false},
    {"呼出统计:收号/接续/总数/接续错/收号错", 150, false},
    {"呼入统计:收号/接续/总数", 150, false},
    {"", 0, false},
    {"", 0, false},
    {"", 0, false},
    {"", 0, false},
    {"", 0, false},
    {"", 0, false},
    {"", 0, false},
    {"", 0, false},
    {"", 0, false},
    {"", 0, false},
};

const std::string kNoText;

} // namespace

const ListColumn& ChannelList::column(int c)
{
    return kColumnTable[c];
}

void ChannelList::Build(int rows)
{
    rows_ = std::max(rows, 0);
    cells_.assign(static_cast<size_t>(rows_) * kColumns, std::string());
    changed_.assign(static_cast<size_t>(rows_), 0);
    changed_rows_.clear();
    writes_ = 0;
    for (int r = 0; r < rows_; ++r)
        cells_[static_cast<size_t>(r) * kColumns] = std::to_string(r);
}

const std::string& ChannelList::cell(int row, int col) const
{
    if (row < 0 || row >= rows_ || col < 0 || col >= kColumns)
        return kNoText;
    return cells_[static_cast<size_t>(row) * kColumns + static_cast<size_t>(col)];
}

void ChannelList::Set(int row, int col, const std::string& text)
{
    if (row < 0 || row >= rows_ || col < 0 || col >= kColumns)
        return;
    ++writes_;
    std::string& c = cells_[static_cast<size_t>(row) * kColumns + static_cast<size_t>(col)];
    if (c == text)
        return;
    c = text;
    if (!changed_[static_cast<size_t>(row)])
    {
        changed_[static_cast<size_t>(row)] = 1;
        changed_rows_.push_back(row);
    }
}

std::vector<int> ChannelList::TakeChangedRows()
{
    std::vector<int> rows;
    rows.swap(changed_rows_);
    for (int r : rows)
        changed_[static_cast<size_t>(r)] = 0;
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace cardbench
