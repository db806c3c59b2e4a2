#include "sigdesk/msu_file.h"

#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <sys/time.h>

namespace sigdesk
{

LocalTime local_time_now()
{
    struct timeval tv
    {
    };
    ::gettimeofday(&tv, nullptr);
    struct tm tm
    {
    };
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(tv.tv_usec / 1000);
    return t;
}

std::vector<uint8_t> BuildMsuRecord(const uint8_t* msu, uint16_t length, int direction, const LocalTime& t,
                                    int link)
{
    if (length > kMaxRecordMsu)
        return {};
    uint64_t h = static_cast<uint64_t>(link & 0xFF);
    h = h << 13 | (static_cast<uint64_t>(t.millisecond) & 0x1FFF);
    h = h << 7 | (static_cast<uint64_t>(t.second) & 0x7F);
    h = h << 7 | (static_cast<uint64_t>(t.minute) & 0x7F);
    h = h << 7 | (static_cast<uint64_t>(t.hour) & 0x7F);
    h = h << 14 | (static_cast<uint64_t>(direction & 1) << 12) | (length & 0x0FFF);
    std::vector<uint8_t> rec;
    rec.reserve(7u + length);
    for (int i = 0; i < 7; ++i)
        rec.push_back(static_cast<uint8_t>(h >> (8 * i)));
    rec.insert(rec.end(), msu, msu + length);
    return rec;
}

namespace
{

std::optional<Date> modification_date(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    struct tm tm
    {
    };
    time_t t = st.st_mtime;
    ::localtime_r(&t, &tm);
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

long file_size(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

uint32_t get32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

DailyMsuFile::DailyMsuFile(std::string folder, FileDateFn file_date)
    : folder_(std::move(folder)), file_date_(file_date ? std::move(file_date) : FileDateFn(modification_date))
{
}

DailyMsuFile::~DailyMsuFile()
{
    close();
}

std::string DailyMsuFile::file_name(int year, int month, int day)
{
    return std::to_string(year) + std::to_string(month) + std::to_string(day) + ".msu";
}

bool DailyMsuFile::flush_pending()
{
    if (file_ == nullptr)
        return false;
    bool ok = true;
    if (!pending_.empty())
    {
        ok = std::fseek(file_, 0, SEEK_END) == 0 &&
             std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size();
        pending_.clear();
    }
    if (pending_entry_ >= 0)
    {
        uint8_t entry[4];
        for (int i = 0; i < 4; ++i)
            entry[i] = static_cast<uint8_t>(pending_slot_bytes_ >> (8 * i));
        ok = ok && std::fseek(file_, 4 * pending_entry_, SEEK_SET) == 0 &&
             std::fwrite(entry, 1, sizeof entry, file_) == sizeof entry;
        pending_entry_ = -1;
    }
    return std::fflush(file_) == 0 && ok;
}

void DailyMsuFile::close()
{
    if (file_ != nullptr)
    {
        flush_pending();
        std::fclose(file_);
        file_ = nullptr;
    }
}

void DailyMsuFile::follow_slot(const LocalTime& now)
{
    const size_t k = slot_of(now);
    if (k != slot_)
    {
        slot_ = k;
        slot_bytes_ = 0;
    }
}

bool DailyMsuFile::date_differs(const LocalTime& now) const
{
    return !(date_ == Date{now.year, now.month, now.day});
}

DailyMsuFile::Fit DailyMsuFile::check(const std::string& path, const LocalTime& now, uint32_t* slot_bytes)
{
    // Open for appending creates the file when it is missing.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (f == nullptr)
        return Fit::Failed;
    std::fclose(f);
    const long size = file_size(path);
    if (size < static_cast<long>(kIndexBytes))
        return Fit::Fresh;
    uint8_t index[kIndexBytes];
    f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return Fit::Failed;
    const size_t got = std::fread(index, 1, sizeof index, f);
    std::fclose(f);
    if (got != sizeof index)
        return Fit::Failed;
    const size_t k = slot_of(now);
    for (size_t e = k + 1; e < kIndexEntries; ++e)
        if (get32(index + 4 * e) != 0)
            return Fit::Unusable;
    // A file of the same name written on another date belongs to that date.
    bool any = false;
    for (size_t e = 0; e < kIndexEntries; ++e)
        any = any || get32(index + 4 * e) != 0;
    if (any)
    {
        const std::optional<Date> written = file_date_(path);
        if (written && !(*written == Date{now.year, now.month, now.day}))
            return Fit::Unusable;
    }
    *slot_bytes = get32(index + 4 * k);
    return Fit::Continue;
}

bool DailyMsuFile::open(const LocalTime& now)
{
    close();
    slot_bytes_ = 0;
    slot_ = slot_of(now);
    date_ = Date{now.year, now.month, now.day};
    opened_once_ = true;
    const std::string base = file_name(now.year, now.month, now.day);
    const std::string stem = base.substr(0, base.size() - 4);
    for (int n = 0; n < 100; ++n)
    {
        const std::string name = n == 0 ? base : stem + "_" + std::to_string(n) + ".msu";
        const std::string path = folder_ + "/" + name;
        uint32_t slot = 0;
        switch (check(path, now, &slot))
        {
        case Fit::Failed:
            return false;
        case Fit::Unusable:
            continue;
        case Fit::Continue:
            file_ = std::fopen(path.c_str(), "r+b");
            if (file_ == nullptr)
                return false;
            slot_bytes_ = slot;
            path_ = path;
            return true;
        case Fit::Fresh:
        {
            file_ = std::fopen(path.c_str(), "w+b");
            if (file_ == nullptr)
                return false;
            static const uint8_t zeros[kIndexBytes] = {};
            if (std::fwrite(zeros, 1, sizeof zeros, file_) != sizeof zeros || std::fflush(file_) != 0)
            {
                close();
                return false;
            }
            path_ = path;
            return true;
        }
        }
    }
    return false;
}

int DailyMsuFile::write(const std::vector<uint8_t>& record, const LocalTime& now)
{
    if (file_ == nullptr || record.empty())
        return 0;
    // A slot entry not yet written belongs to another slot: write it first.
    const long entry = static_cast<long>(slot_of(now));
    if (pending_entry_ >= 0 && pending_entry_ != entry)
        flush_pending();
    pending_.insert(pending_.end(), record.begin(), record.end());
    slot_bytes_ += static_cast<uint32_t>(record.size());
    pending_entry_ = entry;
    pending_slot_bytes_ = slot_bytes_;
    if (flush_counter_ >= kFlushTicks)
    {
        flush_counter_ = 0;
        if (!flush_pending())
            return 0;
    }
    return 1;
}

} // namespace sigdesk
