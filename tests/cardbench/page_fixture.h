// A fixture for the pages' logic: the stand-in library with 30 channels and
// two spans, enabled, and hooks that record every box.
#pragma once

#include "cardbench/program.h"
#include "test_hooks.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

namespace cardbench
{

class PageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        kvkern::fake::reset({.enabled = true, .max_ch = 30, .max_pcm = 2});
        g_nMaxCh = 30;
        g_nCurCh = 0;
    }

    // The texts of the calls of one function.
    static std::vector<std::string> texts(std::string_view fn)
    {
        std::vector<std::string> v;
        for (const auto& c : kvkern::fake::calls(fn))
            v.push_back(c.str());
        return v;
    }
    // The texts of every call but the error box's.
    static std::vector<std::string> page_calls()
    {
        std::vector<std::string> v;
        for (const auto& c : kvkern::fake::calls())
            if (c.fn.rfind("KvdSys_GetLastErrMsg", 0) != 0)
                v.push_back(c.str());
        return v;
    }
    std::vector<std::string> box_texts() const
    {
        std::vector<std::string> v;
        for (const auto& b : hooks_.boxes)
            v.push_back(b.text);
        return v;
    }

    TestHooks hooks_;
};

} // namespace cardbench
