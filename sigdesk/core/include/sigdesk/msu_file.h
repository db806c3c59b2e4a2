// The daily MSU log file: "<folder>/<year><month><day>.msu" (no leading
// zeros), a 144-entry index of ten-minute slots (u32 byte counts, 576 bytes)
// at offset 0, then the records in the order written. A record is a 7-byte
// little-endian header (bits 0-11 length, 12 direction, 13 zero, 14-20 hour,
// 21-27 minute, 28-34 second, 35-47 milliseconds, 48-55 link) and the MSU.
//
// Reopening a day's file continues it. A file that cannot take further
// records without breaking its index is kept as it is and the records go to
// the next free name of that day, "<name>_<n>.msu" (n = 1, 2, ...): that is a
// file whose index counts bytes in a slot after the current one (the clock
// was set back), or one last written on another date (two dates share the
// name: 15 January and 5 November 2014 both give 2014115.msu).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sigdesk
{

struct LocalTime
{
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime local_time_now();

constexpr size_t kIndexEntries = 144;
constexpr size_t kIndexBytes = kIndexEntries * 4;
constexpr uint16_t kMaxRecordMsu = 4095; // the 12-bit length field
constexpr int kFlushTicks = 30;

// Index entry of a time: hour * 6 + minute / 10.
inline size_t slot_of(const LocalTime& t)
{
    return static_cast<size_t>(t.hour * 6 + t.minute / 10);
}

// The record of one MSU; empty when the MSU is longer than kMaxRecordMsu
// (its length would not fit the header).
std::vector<uint8_t> BuildMsuRecord(const uint8_t* msu, uint16_t length, int direction, const LocalTime& t,
                                    int link);

struct Date
{
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};

class DailyMsuFile
{
  public:
    // Date of an existing file's last write; by default its modification
    // time in local time. A test that injects a clock injects this too.
    using FileDateFn = std::function<std::optional<Date>(const std::string& path)>;

    explicit DailyMsuFile(std::string folder, FileDateFn file_date = {});
    ~DailyMsuFile();
    DailyMsuFile(const DailyMsuFile&) = delete;
    DailyMsuFile& operator=(const DailyMsuFile&) = delete;

    // Closes the open file, then opens today's: true with a file open.
    bool open(const LocalTime& now);
    void close();
    bool is_open() const { return file_ != nullptr; }

    // Appends a record and counts it in the current slot: 1, or 0 when there
    // is no file or the flush (due after kFlushTicks ticks) failed. Records
    // and the slot entry are kept in memory until that flush (or close).
    int write(const std::vector<uint8_t>& record, const LocalTime& now);

    // The timer's steps: one tick more towards the next flush; the slot
    // count starts again from 0 when now lies in another ten-minute slot
    // than the one it counts, whichever minute the tick comes in.
    void tick() { ++flush_counter_; }
    void follow_slot(const LocalTime& now);
    void reset_counters()
    {
        slot_bytes_ = 0;
        flush_counter_ = 0;
    }

    // Whether now's date differs from the date of the last open.
    bool date_differs(const LocalTime& now) const;
    bool opened_once() const { return opened_once_; }

    const std::string& path() const { return path_; }
    uint32_t slot_bytes() const { return slot_bytes_; }
    int flush_counter() const { return flush_counter_; }

    static std::string file_name(int year, int month, int day);

  private:
    enum class Fit
    {
        Fresh,
        Continue,
        Unusable,
        Failed
    };
    Fit check(const std::string& path, const LocalTime& now, uint32_t* slot_bytes);

    std::string folder_;
    FileDateFn file_date_;
    bool flush_pending();

    std::FILE* file_ = nullptr;
    // Records and the slot entry not yet in the file (a flush writes them).
    std::vector<uint8_t> pending_;
    long pending_entry_ = -1;
    uint32_t pending_slot_bytes_ = 0;
    std::string path_;
    Date date_{};
    bool opened_once_ = false;
    uint32_t slot_bytes_ = 0;
    size_t slot_ = kIndexEntries; // the slot slot_bytes_ counts; none at first
    int flush_counter_ = 0;
};

} // namespace sigdesk
