// The TUP and ISUP call-control messages the board library writes and reads:
// the bytes of a set-up and a release of each user part, every message read
// back as written, and what does not hold together refused.
#include "kvkern/ss7_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using kvkern::CallMessage;
using kvkern::CallMsg;
using kvkern::UserPart;
using Bytes = std::vector<uint8_t>;

CallMessage Message(UserPart part, CallMsg type, uint16_t cic, std::string called = "",
                    std::string calling = "", int cause = 16)
{
    CallMessage m;
    m.part = part;
    m.type = type;
    m.dpc = 0x010101;
    m.opc = 0x020202;
    m.cic = cic;
    m.called = std::move(called);
    m.calling = std::move(calling);
    m.cause = cause;
    return m;
}

TEST(Ss7Messages, SetUpsAndReleasesHaveTheirStandardBytes)
{
    struct Case
    {
        const char* name;
        CallMessage m;
        Bytes bytes;
    } cases[] = {
        {"ISUP IAM",
         Message(UserPart::Isup, CallMsg::Setup, 5, "8001", "123"),
         {0x85, 0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x05, 0x05, 0x00, 0x01, 0x00, 0x60, 0x01, 0x0A,
          0x00, 0x02, 0x06, 0x04, 0x03, 0x10, 0x08, 0x10, 0x0A, 0x04, 0x83, 0x13, 0x21, 0x03, 0x00}},
        {"ISUP REL",
         Message(UserPart::Isup, CallMsg::Release, 0x123, "", "", 17),
         {0x85, 0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x03, 0x23, 0x01, 0x0C, 0x02, 0x00, 0x02, 0x80, 0x91}},
        {"TUP IAI",
         Message(UserPart::Tup, CallMsg::Setup, 7, "8001", "123"),
         {0x84, 0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x07, 0x00, 0x21, 0x0A, 0x00, 0x84, 0x00, 0x01, 0x10,
          0x00, 0x13, 0x32}},
        {"TUP IAM",
         Message(UserPart::Tup, CallMsg::Setup, 31, "5#"),
         {0x84, 0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x1F, 0x00, 0x11, 0x0A, 0x00, 0x52, 0x0C}},
        {"TUP CLF",
         Message(UserPart::Tup, CallMsg::Release, 1),
         {0x84, 0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x01, 0x00, 0x46}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvkern::EncodeCallMessage(c.m), c.bytes) << c.name;
}

TEST(Ss7Messages, EveryMessageIsReadAsWritten)
{
    const CallMessage cases[] = {
        Message(UserPart::Isup, CallMsg::Setup, 1, "13800138000", "075512345678"),
        Message(UserPart::Isup, CallMsg::Setup, 31, "*12#", ""),
        Message(UserPart::Isup, CallMsg::Alerting, 17),
        Message(UserPart::Isup, CallMsg::Answer, 2),
        Message(UserPart::Isup, CallMsg::Release, 4095, "", "", 34),
        Message(UserPart::Isup, CallMsg::ReleaseComplete, 3),
        Message(UserPart::Tup, CallMsg::Setup, 9, "123456789012345", "9"),
        Message(UserPart::Tup, CallMsg::Setup, 10, "0", ""),
        Message(UserPart::Tup, CallMsg::Alerting, 11),
        Message(UserPart::Tup, CallMsg::Answer, 12),
        Message(UserPart::Tup, CallMsg::ClearBack, 13),
        Message(UserPart::Tup, CallMsg::Release, 14),
        Message(UserPart::Tup, CallMsg::ReleaseComplete, 15),
    };
    for (const CallMessage& m : cases)
    {
        SCOPED_TRACE(std::to_string(int(m.type)) + " on CIC " + std::to_string(m.cic));
        const Bytes b = kvkern::EncodeCallMessage(m);
        ASSERT_FALSE(b.empty());
        CallMessage got;
        ASSERT_TRUE(kvkern::DecodeCallMessage(b.data(), b.size(), &got));
        EXPECT_EQ(got.part, m.part);
        EXPECT_EQ(got.type, m.type);
        EXPECT_EQ(got.dpc, 0x010101u);
        EXPECT_EQ(got.opc, 0x020202u);
        EXPECT_EQ(got.cic, m.cic);
        if (m.type == CallMsg::Setup)
        {
            EXPECT_EQ(got.called, m.called);
            EXPECT_EQ(got.calling, m.calling);
        }
        if (m.type == CallMsg::Release)
        {
            EXPECT_EQ(got.cause, m.cause);
        }
    }
}

TEST(Ss7Messages, WhatDoesNotHoldTogetherIsRefused)
{
    const Bytes iam = kvkern::EncodeCallMessage(Message(UserPart::Isup, CallMsg::Setup, 5, "8001", "123"));
    struct Case
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a link test message", {0x81, 0x11, 0x01, 0x01, 0x02, 0x02, 0x02, 0x00, 0x11, 0x10, 0x00}},
        {"no message type", Bytes(iam.begin(), iam.begin() + 10)},
        {"the called number cut short", Bytes(iam.begin(), iam.begin() + 21)},
        {"an ISUP message the library does not read", {0x85, 1, 1, 1, 2, 2, 2, 0, 1, 0, 0x2C}},
        {"a TUP heading the library does not read", {0x84, 1, 1, 1, 2, 2, 2, 1, 0, 0x13}},
        {"a TUP address count past the bytes", {0x84, 1, 1, 1, 2, 2, 2, 1, 0, 0x11, 0x0A, 0x00, 0x8F}},
        {"a number digit that is none", {0x84, 1, 1, 1, 2, 2, 2, 1, 0, 0x11, 0x0A, 0x00, 0xF1}},
    };
    for (const Case& c : cases)
    {
        CallMessage m;
        EXPECT_FALSE(kvkern::DecodeCallMessage(c.bytes.data(), c.bytes.size(), &m)) << c.name;
    }
    EXPECT_TRUE(kvkern::EncodeCallMessage(Message(UserPart::Isup, CallMsg::Setup, 1, "12a")).empty());
    EXPECT_TRUE(
        kvkern::EncodeCallMessage(Message(UserPart::Tup, CallMsg::Setup, 1, "1234567890123456")).empty());
    EXPECT_TRUE(kvkern::EncodeCallMessage(Message(UserPart::Isup, CallMsg::None, 1)).empty());
}

} // namespace
